// One list of a track's sectors from several revolutions: a header seen in
// more than one is listed once, with the first copy whose data read good.
#pragma once

#include <vector>

#include "ferrit/drives/flux/track_decoder.h"

// Whether `a` and `b` are readings of the same header: both with a good ID,
// the same one, at about the same place.
bool SameSector(const DecodedSector& a, const DecodedSector& b);

// Merges the sectors found in one revolution (`copies`, which it empties)
// into `track`: the headers in recorded order from the index, at most
// kMaxTrackHeaders. A header is the same as one already kept when it has
// the same ID at about the same place; a copy replaces the kept one only
// when it reads better (good data over a data CRC error over no data field
// over an ID CRC error).
void MergeRevolution(std::vector<DecodedSector>& copies, std::vector<DecodedSector>& track);

// Takes into `track` the copies of `copies` (another reading of the same
// track) whose data CRC holds where the kept header's does not, or whose ID
// did not read; headers that `track` lacks are not added, so that another
// reading can only mend what this one found.
void TakeGoodCopies(const std::vector<DecodedSector>& copies, std::vector<DecodedSector>& track);

// Decodes the counted revolutions of a track one after another and merges
// them into `track`, which is replaced; the sectors of data marks that no
// ID mark claimed (see DecodeSectorsWithin) go into `unclaimed` where given.
void DecodeTrack(const CellStream& cells, std::vector<DecodedSector>& track,
                 std::vector<DecodedSector>* unclaimed = nullptr);
