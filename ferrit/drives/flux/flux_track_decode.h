// A flux track decoded as a careful controller would: the PLL over every
// revolution and the sectors merged; where a sector still fails its CRC,
// the track is read again with a slower and then a faster loop, and a copy
// whose CRCs hold takes the failed one's place. A field that fails after
// that, and a data mark whose ID mark was misread, is mended where it can
// be (see MendSectors). The later passes run only where a CRC failed or a
// data mark lacked its ID, so that a good track costs one pass.
#pragma once

#include <vector>

#include "ferrit/drives/flux/cell_stream.h"
#include "ferrit/drives/flux/clock_recovery.h"
#include "ferrit/drives/flux/pll_settings.h"
#include "ferrit/drives/flux/track_decoder.h"

// Decodes `flux` at `period` ticks a cell with the loop settings `pll` into
// `track` (replaced); `cells` is working memory and holds the first pass's
// cells after it.
void DecodeFluxTrack(const FluxTrack& flux, double period, const PllSettings& pll,
                     CellStream& cells, std::vector<DecodedSector>& track);
