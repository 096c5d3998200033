#include "ferrit/drives/flux/flux_track_decode.h"

#include "ferrit/drives/flux/sector_merge.h"
#include "ferrit/drives/flux/sector_repair.h"

namespace {

// Whether a header with a readable ID failed its data CRC, or an ID failed.
bool AnyFailed(const std::vector<DecodedSector>& track) {
  for (const DecodedSector& sector : track) {
    if (sector.header.state == SectorState::kDataCrcError ||
        sector.header.state == SectorState::kIdCrcError) {
      return true;
    }
  }
  return false;
}

}  // namespace

void DecodeFluxTrack(const FluxTrack& flux, double period, const PllSettings& pll,
                     CellStream& cells, std::vector<DecodedSector>& track) {
  RecoverCells(flux, period, pll, cells);
  std::vector<DecodedSector> unclaimed;
  DecodeTrack(cells, track, &unclaimed);
  if (!AnyFailed(track) && unclaimed.empty()) return;
  // Another reading mends only headers that this one found.
  if (AnyFailed(track)) {
    CellStream again;
    std::vector<DecodedSector> copies;
    for (const PllSettings& retry : {SlowerPll(pll), FasterPll(pll)}) {
      RecoverCells(flux, period, retry, again);
      DecodeTrack(again, copies);
      TakeGoodCopies(copies, track);
      if (!AnyFailed(track)) break;
    }
  }
  if (!AnyFailed(track) && unclaimed.empty()) return;
  // The first pass again, now with each transition's lean, which the
  // repair weighs the bits by.
  std::vector<std::int8_t> leans;
  RecoverCellsWithLeans(flux, period, pll, cells, leans);
  MendSectors(cells, leans, track);
}
