// One list of a track's sectors from several revolutions: a header seen in
// more than one is listed once, with the first copy whose data read good.
#pragma once

#include <vector>

#include "ferrit/flux/track_decoder.h"

// Merges `found` (all revolutions, in the order DecodeSectors gives) into
// `track`, which is replaced: the headers in recorded order from the index,
// at most kMaxTrackHeaders. A header is the same as one of an earlier
// revolution when it has the same ID at about the same place; a copy
// replaces the kept one only when it reads better (good data over a data
// CRC error over no data field over an ID CRC error).
void MergeRevolutions(std::vector<DecodedSector>& found, std::vector<DecodedSector>& track);
