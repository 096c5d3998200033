#include "ferrit/drives/flux/sector_merge.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// Two copies of a header with the same ID are one header when they lie
// within this share of a revolution of each other (the drive's speed varies
// from one revolution to the next); a header whose ID did not read is taken
// for one with a good ID within this many bytes.
constexpr double kSameIdDistance = 0.05;
constexpr double kUnreadIdBytes = 48;

int Rank(SectorState state) {
  switch (state) {
    case SectorState::kGood:
    case SectorState::kDeleted:
      return 3;
    case SectorState::kDataCrcError:
      return 2;
    case SectorState::kNoData:
      return 1;
    case SectorState::kIdCrcError:
      return 0;
  }
  return 0;
}

bool SameId(const SectorHeader& a, const SectorHeader& b) {
  return a.cylinder == b.cylinder && a.head == b.head && a.sector == b.sector &&
         a.sizeCode == b.sizeCode;
}

// The distance of two places on the circle of a revolution.
double Distance(double a, double b) {
  double d = std::fabs(a - b);
  return d > 0.5 ? 1 - d : d;
}

// The kept header that `copy` is another reading of, or -1; `matched`
// marks the kept headers a copy of this revolution matched already.
long Match(const std::vector<DecodedSector>& track, const std::vector<bool>& matched,
           const DecodedSector& copy) {
  long best = -1;
  double bestDistance = 1;
  const bool copyIdGood = copy.header.state != SectorState::kIdCrcError;
  for (std::size_t k = 0; k < track.size(); ++k) {
    const DecodedSector& kept = track[k];
    if (matched[k] || kept.cellsPerByte != copy.cellsPerByte) continue;
    const bool keptIdGood = kept.header.state != SectorState::kIdCrcError;
    double distance = Distance(kept.position, copy.position);
    double limit = kSameIdDistance;
    if (keptIdGood && copyIdGood) {
      if (!SameId(kept.header, copy.header)) continue;
    } else {
      if (copy.revolutionCells == 0) continue;
      limit = kUnreadIdBytes * copy.cellsPerByte / static_cast<double>(copy.revolutionCells);
    }
    if (distance <= limit && distance < bestDistance) {
      best = static_cast<long>(k);
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace

bool SameSector(const DecodedSector& a, const DecodedSector& b) {
  return a.header.state != SectorState::kIdCrcError && b.header.state != SectorState::kIdCrcError &&
         a.cellsPerByte == b.cellsPerByte && SameId(a.header, b.header) &&
         Distance(a.position, b.position) <= kSameIdDistance;
}

void MergeRevolution(std::vector<DecodedSector>& copies, std::vector<DecodedSector>& track) {
  const std::size_t kept = track.size();
  std::vector<bool> matched(kept, false);
  for (DecodedSector& copy : copies) {
    long k = Match(track, matched, copy);
    if (k < 0) {
      if (track.size() < kMaxTrackHeaders) {
        track.push_back(std::move(copy));
        matched.push_back(true);
      }
      continue;
    }
    // A better copy takes the kept header's place, where it was first seen.
    DecodedSector& old = track[static_cast<std::size_t>(k)];
    matched[static_cast<std::size_t>(k)] = true;
    if (Rank(copy.header.state) > Rank(old.header.state)) {
      double position = old.position;
      old = std::move(copy);
      old.position = position;
    }
  }
  copies.clear();
  // Recorded order: by place from the index.
  std::stable_sort(track.begin(), track.end(), [](const DecodedSector& a, const DecodedSector& b) {
    return a.position < b.position;
  });
}

void TakeGoodCopies(const std::vector<DecodedSector>& copies, std::vector<DecodedSector>& track) {
  std::vector<bool> matched(track.size(), false);
  for (const DecodedSector& copy : copies) {
    if (Rank(copy.header.state) != 3) continue;
    long k = Match(track, matched, copy);
    if (k < 0) continue;
    DecodedSector& old = track[static_cast<std::size_t>(k)];
    matched[static_cast<std::size_t>(k)] = true;
    if (Rank(old.header.state) == 3) continue;
    const double position = old.position;
    old = copy;
    old.position = position;
  }
}

void DecodeTrack(const CellStream& cells, std::vector<DecodedSector>& track,
                 std::vector<DecodedSector>* unclaimed) {
  track.clear();
  if (unclaimed != nullptr) unclaimed->clear();
  std::vector<DecodedSector> copies, found;
  const std::size_t revolutions = std::min(cells.countedRevolutions, cells.revolutionStarts.size());
  for (std::size_t r = 0; r < revolutions; ++r) {
    std::size_t start = cells.revolutionStarts[r];
    DecodeSectorsWithin(cells, start, start + RevolutionCells(cells, r), copies,
                        unclaimed != nullptr ? &found : nullptr);
    MergeRevolution(copies, track);
    if (unclaimed != nullptr) unclaimed->insert(unclaimed->end(), found.begin(), found.end());
  }
}
