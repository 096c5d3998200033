#include "ferrit/flux/sector_merge.h"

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

// The kept header that `copy` is another reading of, or -1; `matchedIn`
// holds the revolution that last matched each kept header (one header is
// matched once a revolution).
long Match(const std::vector<DecodedSector>& track, const std::vector<std::size_t>& matchedIn,
           const DecodedSector& copy) {
  long best = -1;
  double bestDistance = 1;
  const bool copyIdGood = copy.header.state != SectorState::kIdCrcError;
  for (std::size_t k = 0; k < track.size(); ++k) {
    const DecodedSector& kept = track[k];
    if (matchedIn[k] == copy.revolution || kept.cellsPerByte != copy.cellsPerByte) continue;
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

void MergeRevolutions(std::vector<DecodedSector>& found, std::vector<DecodedSector>& track) {
  track.clear();
  std::vector<std::size_t> matchedIn;
  for (DecodedSector& copy : found) {
    long k = Match(track, matchedIn, copy);
    if (k < 0) {
      if (track.size() < kMaxTrackHeaders) {
        matchedIn.push_back(copy.revolution);
        track.push_back(std::move(copy));
      }
      continue;
    }
    // A better copy takes the kept header's place, where it was first seen.
    DecodedSector& kept = track[static_cast<std::size_t>(k)];
    matchedIn[static_cast<std::size_t>(k)] = copy.revolution;
    if (Rank(copy.header.state) > Rank(kept.header.state)) {
      double position = kept.position;
      kept = std::move(copy);
      kept.position = position;
    }
  }
  // Recorded order: by place from the index.
  std::stable_sort(track.begin(), track.end(), [](const DecodedSector& a, const DecodedSector& b) {
    return a.position < b.position;
  });
}
