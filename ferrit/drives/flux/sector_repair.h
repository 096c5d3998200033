// Mending sectors whose CRC fails in every reading of a flux track. Each
// transition's lean in its cell (see RecoverCellsWithLeans) tells how sure
// the loop was of the cell it put the transition in; a bit is as doubtful
// as the transition that set it, or that would have set it when read in
// the next cell. The copies of a data field from several revolutions are
// voted bit by bit; then the most doubtful bits are tried the other way,
// alone and in pairs, as are an ID field's. A data mark without an ID mark
// before it is given the ID field that lies behind a mark with a few cells
// misread. A result counts only when the CRC holds, and is marked repaired.
#pragma once

#include <cstdint>
#include <vector>

#include "ferrit/drives/flux/cell_stream.h"
#include "ferrit/drives/flux/track_decoder.h"

// The most readings tried for one sector, the vote's among them: each
// passes the CRC by chance once in 65536, so that a false repair stays
// below one in 2000 of the sectors tried.
inline constexpr std::size_t kMostRepairTries = 32;

// Mends the sectors of `track` that failed a CRC, by the copies of them in
// the counted revolutions of `cells`, and adds those that only a data mark
// showed; `leans` holds the lean of each of the cells' transitions.
void MendSectors(const CellStream& cells, const std::vector<std::int8_t>& leans,
                 std::vector<DecodedSector>& track);
