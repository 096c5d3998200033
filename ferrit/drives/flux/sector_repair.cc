#include "ferrit/drives/flux/sector_repair.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "ferrit/drives/disk_facts.h"
#include "ferrit/drives/flux/sector_merge.h"

namespace {

// A bit's doubt as a weight: the distance of its transition from the
// boundary to the other reading, in 1/256 of a cell (0 to 127); a bit that
// no transition could change weighs a little more than the surest one, so
// that a reading cut off in the middle cannot outvote several others.
constexpr int kMostLean = 127;
constexpr int kCertain = kMostLean + 1;
// Bits tried the other way: the most doubtful ones, alone and in pairs.
constexpr std::size_t kCandidates = 16;
// A field with more bits this doubtful (within 1/8 of a cell of the other
// reading, or voted as narrowly) than kMostDoubtful most likely holds more
// misread bits than one or two; trying it would only risk a false match.
constexpr int kDoubtful = 32;
constexpr std::size_t kMostDoubtful = 24;

bool CellAt(const CellStream& cells, std::size_t at) {
  return at < cells.count && ((cells.words[at >> 6] >> (63 - (at & 63))) & 1) != 0;
}

// The transitions before each word of the cells, so that the lean of the
// transition in any cell is found at once.
struct TransitionCount {
  std::vector<std::uint32_t> beforeWord;
  explicit TransitionCount(const CellStream& cells) : beforeWord(cells.words.size() + 1, 0) {
    for (std::size_t w = 0; w < cells.words.size(); ++w) {
      beforeWord[w + 1] = beforeWord[w] + static_cast<std::uint32_t>(std::popcount(cells.words[w]));
    }
  }
  // The transitions in cells before `at`.
  std::size_t Before(const CellStream& cells, std::size_t at) const {
    const std::size_t word = std::min(at >> 6, cells.words.size());
    std::size_t n = beforeWord[word];
    if (word < cells.words.size() && (at & 63) != 0) {
      n += static_cast<std::size_t>(std::popcount(cells.words[word] >> (64 - (at & 63))));
    }
    return n;
  }
};

// The data bit (counted from the field's first, most significant first) that
// cell `at` of a field from `begin` of `cellsPerByte` cells a byte holds.
// MFM and FM hold one in every odd cell; FM at double rate in every fourth,
// from the third.
bool DataBit(std::size_t at, std::size_t begin, std::size_t end, unsigned cellsPerByte,
             std::size_t& bit) {
  if (at < begin || at >= end) return false;
  const std::size_t offset = at - begin;
  if (cellsPerByte == 16) {
    if (offset % 2 == 0) return false;
    bit = offset / 2;
  } else {
    if (offset % 4 != 2) return false;
    bit = offset / 4;
  }
  return true;
}

bool BitOf(const std::vector<unsigned char>& field, std::size_t bit) {
  return ((field[bit / 8] >> (7 - bit % 8)) & 1) != 0;
}

void FlipBit(std::vector<unsigned char>& field, std::size_t bit) {
  field[bit / 8] = static_cast<unsigned char>(field[bit / 8] ^ (0x80u >> (bit % 8)));
}

// One copy's field with its CRC, each bit's weight, and its data mark.
struct Reading {
  std::vector<unsigned char> field;
  std::vector<int> weight;
  std::uint8_t mark = 0;
};

// The `bytes` of a field from cell `begin`, and their bits' weights.
void Read(const CellStream& cells, const std::vector<std::int8_t>& leans,
          const TransitionCount& count, std::size_t begin, std::size_t bytes, unsigned cellsPerByte,
          Reading& out) {
  out.field.resize(bytes);
  ReadFieldBytes(cells, begin, cellsPerByte, out.field.data(), bytes);
  out.weight.assign(bytes * 8, kCertain);
  const std::size_t end = begin + bytes * cellsPerByte;
  // The transitions from one cell before the field to one after it: the
  // other reading of each moves it one cell, into or out of a data cell.
  const std::size_t from = begin > 0 ? begin - 1 : 0;
  const std::size_t to = std::min(end + 1, cells.count);
  std::size_t index = count.Before(cells, from);
  for (std::size_t at = from; at < to && index < leans.size(); ++at) {
    if (!CellAt(cells, at)) continue;
    const int lean = leans[index++];
    if (lean == 0 || (lean < 0 && at == 0)) continue;
    const std::size_t other = lean > 0 ? at + 1 : at - 1;
    std::size_t bit = 0;
    if (!DataBit(at, begin, end, cellsPerByte, bit) &&
        !DataBit(other, begin, end, cellsPerByte, bit)) {
      continue;
    }
    out.weight[bit] = std::min(out.weight[bit], kMostLean - std::abs(lean));
  }
}

// A reading to try: one bit or two (second == first for one) the other way.
struct Try {
  int cost;
  std::size_t first, second;
};

// The data mark most copies read (the first of as many): the CRC starts
// from it, and one copy may have read another valid one.
std::uint8_t VotedMark(const std::vector<Reading>& copies) {
  std::uint8_t best = copies[0].mark;
  std::size_t most = 0;
  for (const Reading& a : copies) {
    std::size_t n = 0;
    for (const Reading& b : copies) n += a.mark == b.mark;
    if (n > most) {
      most = n;
      best = a.mark;
    }
  }
  return best;
}

// Mends a field from its `copies`; true when a reading passed `holds` (its
// CRC), which `field` then holds.
template <typename Check>
bool Mend(const std::vector<Reading>& copies, const Check& holds,
          std::vector<unsigned char>& field) {
  // The vote: each bit as the copies' readings weigh, a tie as the first
  // copy reads it; its margin is the bit's doubt.
  const std::size_t bits = copies[0].weight.size();
  field = copies[0].field;
  std::vector<int> doubt(bits);
  for (std::size_t b = 0; b < bits; ++b) {
    int sum = 0;
    for (const Reading& copy : copies)
      sum += BitOf(copy.field, b) ? copy.weight[b] : -copy.weight[b];
    if (sum != 0 && (sum > 0) != BitOf(field, b)) FlipBit(field, b);
    doubt[b] = std::abs(sum);
  }
  std::size_t tries = 0;
  if (copies.size() > 1) {
    ++tries;
    if (holds(field)) return true;
  }

  // The least sure bits, most doubtful first; none is tried where too many
  // are in doubt.
  std::vector<std::size_t> order;
  std::size_t doubtful = 0;
  for (std::size_t b = 0; b < bits; ++b) {
    if (doubt[b] >= kCertain * static_cast<int>(copies.size())) continue;
    order.push_back(b);
    doubtful += doubt[b] < kDoubtful;
  }
  if (doubtful > kMostDoubtful) return false;
  const std::size_t candidates = std::min(kCandidates, order.size());
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(candidates),
                    order.end(), [&](std::size_t a, std::size_t b) { return doubt[a] < doubt[b]; });
  order.resize(candidates);

  // The likeliest readings first: a transition misreads the less often the
  // farther it lies from the boundary, so that a pair is as likely as the
  // sum of its two doubts says.
  std::vector<Try> readings;
  for (std::size_t i = 0; i < candidates; ++i) {
    readings.push_back({doubt[order[i]], order[i], order[i]});
    for (std::size_t j = i + 1; j < candidates; ++j) {
      readings.push_back({doubt[order[i]] + doubt[order[j]], order[i], order[j]});
    }
  }
  std::stable_sort(readings.begin(), readings.end(),
                   [](const Try& a, const Try& b) { return a.cost < b.cost; });
  for (const Try& reading : readings) {
    if (tries++ >= kMostRepairTries) break;
    FlipBit(field, reading.first);
    if (reading.second != reading.first) FlipBit(field, reading.second);
    if (holds(field)) return true;
    FlipBit(field, reading.first);
    if (reading.second != reading.first) FlipBit(field, reading.second);
  }
  return false;
}

}  // namespace

void MendSectors(const CellStream& cells, const std::vector<std::int8_t>& leans,
                 std::vector<DecodedSector>& track) {
  std::vector<DecodedSector> copies, found, unclaimed;
  const std::size_t revolutions = std::min(cells.countedRevolutions, cells.revolutionStarts.size());
  bool added = false;
  for (std::size_t r = 0; r < revolutions; ++r) {
    const std::size_t start = cells.revolutionStarts[r];
    DecodeSectorsWithin(cells, start, start + RevolutionCells(cells, r), found, &unclaimed);
    // A sector found only by its data mark (its ID mark misread) that the
    // track lacks joins it; as no reading found it plainly, it is marked
    // repaired where its data reads good.
    for (DecodedSector& sector : unclaimed) {
      bool known = false;
      for (const DecodedSector& kept : track) known = known || SameSector(kept, sector);
      if (known || track.size() >= kMaxTrackHeaders) continue;
      sector.header.repaired = sector.header.state != SectorState::kDataCrcError;
      track.push_back(sector);
      added = true;
    }
    found.insert(found.end(), unclaimed.begin(), unclaimed.end());
    for (DecodedSector& copy : found) {
      if (copy.header.state == SectorState::kDataCrcError) copies.push_back(std::move(copy));
    }
  }
  if (added) {
    std::stable_sort(
        track.begin(), track.end(),
        [](const DecodedSector& a, const DecodedSector& b) { return a.position < b.position; });
  }
  const TransitionCount count(cells);
  std::vector<Reading> readings;
  std::vector<unsigned char> field;
  // An ID field whose CRC failed in every revolution: its most doubtful
  // bits tried the other way, as a data field's are; where its CRC then
  // holds, the sector is read behind it and marked repaired.
  for (DecodedSector& sector : track) {
    if (sector.header.state != SectorState::kIdCrcError) continue;
    readings.assign(1, Reading{});
    Read(cells, leans, count, sector.idCell, 6, sector.cellsPerByte, readings[0]);
    auto idHolds = [&sector](const std::vector<unsigned char>& id) {
      return IdCrcHolds(sector, id.data());
    };
    if (!Mend(readings, idHolds, field)) continue;
    sector.header.cylinder = field[0];
    sector.header.head = field[1];
    sector.header.sector = field[2];
    sector.header.sizeCode = field[3];
    sector.header.bytes = static_cast<std::uint16_t>(SectorBytesOfCode(field[3]));
    sector.header.repaired = true;
    ReadDataAfterId(cells, sector);
    if (sector.header.state == SectorState::kDataCrcError) copies.push_back(sector);
  }

  for (DecodedSector& sector : track) {
    if (sector.header.state != SectorState::kDataCrcError) continue;
    readings.clear();
    for (const DecodedSector& copy : copies) {
      if (!SameSector(sector, copy)) continue;
      readings.emplace_back();
      Read(cells, leans, count, copy.dataCell, copy.header.bytes + std::size_t{2},
           copy.cellsPerByte, readings.back());
      readings.back().mark = copy.dataMark;
    }
    if (readings.empty()) continue;
    sector.dataMark = VotedMark(readings);
    auto dataHolds = [&sector](const std::vector<unsigned char>& data) {
      return DataCrcHolds(sector, data.data());
    };
    if (!Mend(readings, dataHolds, field)) continue;
    // A voted sector is marked repaired as well: no one revolution read it
    // good, so that its bytes rest on the vote and the CRC alone.
    const std::size_t bytes = sector.header.bytes;
    sector.data.assign(field.begin(), field.begin() + static_cast<std::ptrdiff_t>(bytes));
    sector.header.state =
        (sector.dataMark & 0xFE) == 0xF8 ? SectorState::kDeleted : SectorState::kGood;
    sector.header.repaired = true;
  }
}
