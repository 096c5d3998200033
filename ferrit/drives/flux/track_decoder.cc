#include "ferrit/drives/flux/track_decoder.h"

#include <algorithm>
#include <array>
#include <bit>

#include "ferrit/drives/disk_facts.h"
#include "ferrit/drives/flux/crc_ccitt.h"

namespace {

enum class MarkKind : std::uint8_t { kId, kData, kDeleted };

// An address mark: where the field behind it begins and how it is written.
struct Mark {
  std::size_t begin;  // the first cell of its sync and mark pattern
  std::size_t at;     // the last cell of the pattern that found it
  std::size_t fieldStart;
  MarkKind kind;
  std::uint8_t markByte;
  std::uint8_t cellsPerByte;
  bool mfm;
};

// Three A1 bytes written with a missing clock, as MFM writes them before
// every address mark (IDAM and DAM).
constexpr std::uint64_t kMfmSync = 0x448944894489;

// FM cells of one byte: clock and data bits interleaved, clock first.
constexpr std::uint16_t FmCells(std::uint8_t clock, std::uint8_t data) {
  unsigned cells = 0;
  for (int bit = 7; bit >= 0; --bit) {
    cells = (cells << 2) | (((clock >> bit) & 1u) << 1) | ((data >> bit) & 1u);
  }
  return static_cast<std::uint16_t>(cells);
}

// The same at double rate: each FM cell followed by an empty one.
constexpr std::uint32_t DoubledCells(std::uint16_t cells) {
  std::uint32_t doubled = 0;
  for (int bit = 15; bit >= 0; --bit) doubled = (doubled << 2) | (((cells >> bit) & 1u) << 1);
  return doubled;
}

// FM marks carry clock C7; their data byte tells the kind: the IDAM FE,
// the DAM FB (FA) or the deleted DAM F8 (F9).
constexpr std::uint8_t kMarkClock = 0xC7;
struct FmMark {
  std::uint8_t data;
  MarkKind kind;
};
constexpr FmMark kFmMarks[] = {
    {0xFE, MarkKind::kId},      {0xFB, MarkKind::kData},    {0xFA, MarkKind::kData},
    {0xF9, MarkKind::kDeleted}, {0xF8, MarkKind::kDeleted},
};
static_assert(sizeof(kFmMarks) / sizeof(kFmMarks[0]) == 5);

// A byte of sync (00) before the mark: clock FF, data 00.
constexpr std::uint16_t kFmSyncCells = FmCells(0xFF, 0x00);
constexpr std::uint32_t kDoubledSyncCells = DoubledCells(kFmSyncCells);
// Every FM mark begins alike; these prefixes let the scan pass other cells quickly.
constexpr unsigned kPlainPrefix = FmCells(kMarkClock, 0xF8) >> 8;
constexpr unsigned kDoubledPrefix = DoubledCells(FmCells(kMarkClock, 0xF8)) >> 16;
static_assert(kPlainPrefix == (FmCells(kMarkClock, 0xFE) >> 8));
static_assert(kDoubledPrefix == (DoubledCells(FmCells(kMarkClock, 0xFE)) >> 16));

bool MarkKindOfByte(std::uint8_t byte, MarkKind& kind) {
  for (const FmMark& mark : kFmMarks) {
    if (mark.data == byte) {
      kind = mark.kind;
      return true;
    }
  }
  return false;
}

// Data bits of cells: for 8 cells, the 4 at odd places (MFM, FM), and the 2
// at places 2 and 6 (FM at double rate).
constexpr std::array<std::uint8_t, 256> MakeOddBits() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned b = 0; b < 256; ++b) {
    table[b] =
        static_cast<std::uint8_t>(((b >> 3) & 8u) | ((b >> 2) & 4u) | ((b >> 1) & 2u) | (b & 1u));
  }
  return table;
}
constexpr std::array<std::uint8_t, 256> MakeDoubledBits() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned b = 0; b < 256; ++b) {
    table[b] = static_cast<std::uint8_t>(((b >> 4) & 2u) | ((b >> 1) & 1u));
  }
  return table;
}
constexpr std::array<std::uint8_t, 256> kOddBits = MakeOddBits();
constexpr std::array<std::uint8_t, 256> kDoubledBits = MakeDoubledBits();

// Reads `n` bytes of a field from cell `at`.
void ReadBytes(const CellStream& cells, std::size_t at, unsigned cellsPerByte, unsigned char* out,
               std::size_t n) {
  std::size_t i = 0;
  if (cellsPerByte == 16) {
    for (; i + 4 <= n; i += 4, at += 64) {
      std::uint64_t w = CellWindow(cells, at);
      for (int k = 0; k < 4; ++k) {
        unsigned hi = static_cast<unsigned>(w >> (56 - 16 * k)) & 0xFFu;
        unsigned lo = static_cast<unsigned>(w >> (48 - 16 * k)) & 0xFFu;
        out[i + k] = static_cast<unsigned char>((kOddBits[hi] << 4) | kOddBits[lo]);
      }
    }
    for (; i < n; ++i, at += 16) {
      std::uint64_t w = CellWindow(cells, at);
      out[i] = static_cast<unsigned char>((kOddBits[(w >> 56) & 0xFF] << 4) |
                                          kOddBits[(w >> 48) & 0xFF]);
    }
    return;
  }
  for (; i < n; i += 2, at += 64) {
    std::uint64_t w = CellWindow(cells, at);
    unsigned value = 0;
    for (int k = 0; k < 8; ++k) value = (value << 2) | kDoubledBits[(w >> (56 - 8 * k)) & 0xFF];
    out[i] = static_cast<unsigned char>(value >> 8);
    if (i + 1 < n) out[i + 1] = static_cast<unsigned char>(value);
  }
}

// The CRC of a field behind its mark, taken from where the mark's sync starts.
std::uint16_t FieldCrc(const Mark& mark, const unsigned char* bytes, std::size_t n) {
  std::uint16_t crc = mark.mfm ? kCrcAfterMfmSync : kCrcInitial;
  crc = CrcUpdate(crc, &mark.markByte, 1);
  return CrcUpdate(crc, bytes, n);
}

bool StoredCrcMatches(std::uint16_t crc, const unsigned char* stored) {
  return stored[0] == (crc >> 8) && stored[1] == (crc & 0xFF);
}

// The places where a 16-cell pattern ends, as bits of a word: bit b set
// when the pattern's last cell is the word's cell 63 - b. `shifted[j]` holds
// the word's cells moved on by j (the previous word's fill in).
template <unsigned kPattern, int j = 0>
inline std::uint64_t PatternEnds(const std::uint64_t (&shifted)[16]) {
  std::uint64_t cell = ((kPattern >> j) & 1u) ? shifted[j] : ~shifted[j];
  if constexpr (j == 15) {
    return cell;
  } else {
    return cell & PatternEnds<kPattern, j + 1>(shifted);
  }
}

// Sixteen cells that every mark of a kind holds: MFM's A1 sync; the start
// of an FM mark at double rate; the end of FM's sync byte and the start of
// its mark at single rate. A place where one ends is checked in full.
constexpr unsigned kMfmSyncEnd = 0x4489;
constexpr unsigned kDoubledStart = kDoubledPrefix;
constexpr unsigned kPlainStart = ((kFmSyncCells & 0xFFu) << 8) | kPlainPrefix;

// The marks found in cells [from, to); they come out in the order of their
// fields.
constexpr std::size_t kMostMarks = 16384;

void CheckCandidate(const CellStream& cells, std::size_t end, bool mfm, bool doubled, bool plain,
                    std::vector<Mark>& marks) {
  if (mfm && end >= 47) {
    if ((CellWindow(cells, end - 47) >> 16) == kMfmSync) {
      unsigned char markByte = 0;
      ReadBytes(cells, end + 1, 16, &markByte, 1);
      MarkKind kind;
      if (MarkKindOfByte(markByte, kind))
        marks.push_back({end - 47, end, end + 17, kind, markByte, 16, true});
    }
  }
  if (doubled && end >= 47) {
    std::uint64_t window = CellWindow(cells, end - 47);
    if ((window >> 32) == kDoubledSyncCells) {
      unsigned value = 0;
      for (int k = 3; k >= 0; --k) value = (value << 2) | kDoubledBits[(window >> (8 * k)) & 0xFF];
      unsigned char data = static_cast<unsigned char>(value);
      MarkKind kind;
      if (DoubledCells(FmCells(kMarkClock, data)) == (window & 0xFFFFFFFF) &&
          MarkKindOfByte(data, kind)) {
        marks.push_back({end - 47, end, end + 17, kind, data, 32, false});
      }
    }
  }
  if (plain && end >= 23) {
    std::uint64_t window = CellWindow(cells, end - 23) >> 32;
    if ((window >> 16) == kFmSyncCells) {
      unsigned char data =
          static_cast<unsigned char>(kOddBits[(window >> 8) & 0xFF] << 4 | kOddBits[window & 0xFF]);
      MarkKind kind;
      if (FmCells(kMarkClock, data) == (window & 0xFFFF) && MarkKindOfByte(data, kind)) {
        marks.push_back({end - 23, end, end + 9, kind, data, 16, false});
      }
    }
  }
}

void FindMarks(const CellStream& cells, std::size_t from, std::size_t to,
               std::vector<Mark>& marks) {
  marks.clear();
  to = std::min(to, cells.count);
  if (from >= to) return;
  const std::size_t lastWord = (to - 1) / 64;
  for (std::size_t w = from / 64; w <= lastWord && marks.size() < kMostMarks; ++w) {
    const std::uint64_t current = cells.words[w];
    const std::uint64_t previous = w > 0 ? cells.words[w - 1] : 0;
    std::uint64_t shifted[16];
    shifted[0] = current;
    for (int j = 1; j < 16; ++j) shifted[j] = (current >> j) | (previous << (64 - j));
    const std::uint64_t mfm = PatternEnds<kMfmSyncEnd>(shifted);
    const std::uint64_t doubled = PatternEnds<kDoubledStart>(shifted);
    const std::uint64_t plain = PatternEnds<kPlainStart>(shifted);
    std::uint64_t any = mfm | doubled | plain;
    while (any != 0) {
      int b = 63 - __builtin_clzll(any);
      std::uint64_t bit = std::uint64_t{1} << b;
      any &= ~bit;
      std::size_t end = w * 64 + static_cast<std::size_t>(63 - b);
      if (end < from || end >= to) continue;
      CheckCandidate(cells, end, (mfm & bit) != 0, (doubled & bit) != 0, (plain & bit) != 0, marks);
    }
  }
}

// How far behind its ID field a DAM is looked for, in bytes.
constexpr std::size_t kDataMarkWindow = 64;

}  // namespace

void ReadFieldBytes(const CellStream& cells, std::size_t at, unsigned cellsPerByte,
                    unsigned char* out, std::size_t n) {
  ReadBytes(cells, at, cellsPerByte, out, n);
}

bool IdCrcHolds(const DecodedSector& sector, const unsigned char* field) {
  std::uint16_t crc = sector.mfm ? kCrcAfterMfmSync : kCrcInitial;
  const unsigned char mark = 0xFE;
  crc = CrcUpdate(crc, &mark, 1);
  return StoredCrcMatches(CrcUpdate(crc, field, 4), field + 4);
}

bool DataCrcHolds(const DecodedSector& sector, const unsigned char* field) {
  const std::size_t bytes = sector.header.bytes;
  std::uint16_t crc = sector.mfm ? kCrcAfterMfmSync : kCrcInitial;
  crc = CrcUpdate(crc, &sector.dataMark, 1);
  return StoredCrcMatches(CrcUpdate(crc, field, bytes), field + bytes);
}

void DecodeSectors(const CellStream& cells, std::vector<DecodedSector>& out) {
  DecodeSectorsWithin(cells, 0, cells.count, out);
}

namespace {

// The data field of a sector: the next mark from `first` on of the same
// encoding is its DAM, unless that is another IDAM or lies too far behind
// the ID field. Its index, or marks.size() where there is none.
std::size_t DataMarkAfter(const std::vector<Mark>& marks, std::size_t first,
                          const DecodedSector& sector) {
  const std::size_t idEnd = sector.idCell + 6u * sector.cellsPerByte;
  for (std::size_t j = first; j < marks.size(); ++j) {
    const Mark& next = marks[j];
    if (next.mfm != sector.mfm || next.cellsPerByte != sector.cellsPerByte) continue;
    if (next.fieldStart <= idEnd) continue;
    if (next.kind != MarkKind::kId &&
        next.fieldStart - idEnd <= kDataMarkWindow * sector.cellsPerByte) {
      return j;
    }
    break;
  }
  return marks.size();
}

// The data field behind `data` read into `sector`, and its state.
void ReadData(const CellStream& cells, const Mark& data, DecodedSector& sector) {
  const std::size_t bytes = sector.header.bytes;
  sector.dataCell = data.fieldStart;
  sector.dataMark = data.markByte;
  sector.data.resize(bytes + 2);
  ReadBytes(cells, data.fieldStart, data.cellsPerByte, sector.data.data(), bytes + 2);
  bool good = StoredCrcMatches(FieldCrc(data, sector.data.data(), bytes), &sector.data[bytes]);
  sector.data.resize(bytes);
  if (!good) {
    sector.header.state = SectorState::kDataCrcError;
  } else {
    sector.header.state =
        data.kind == MarkKind::kDeleted ? SectorState::kDeleted : SectorState::kGood;
  }
}

// The ID field of a sector and where it lies; false where its CRC fails.
bool ReadId(const CellStream& cells, const Mark& id, std::size_t revolution,
            DecodedSector& sector) {
  sector.revolution = revolution;
  std::size_t start = cells.revolutionStarts[revolution];
  std::size_t length = RevolutionCells(cells, revolution);
  sector.position =
      length > 0 ? static_cast<double>(id.fieldStart - start) / static_cast<double>(length) : 0;
  sector.revolutionCells = length;
  sector.cellsPerByte = id.cellsPerByte;
  sector.mfm = id.mfm;
  sector.idCell = id.fieldStart;
  unsigned char field[6];
  ReadBytes(cells, id.fieldStart, id.cellsPerByte, field, 6);
  sector.header.cylinder = field[0];
  sector.header.head = field[1];
  sector.header.sector = field[2];
  sector.header.sizeCode = field[3];
  sector.header.bytes = static_cast<std::uint16_t>(SectorBytesOfCode(field[3]));
  return StoredCrcMatches(FieldCrc(id, field, 4), field + 4);
}

// The MFM ID mark's cells, three A1 syncs and FE; an ID mark with this many
// of them misread is still looked for before a data mark without one.
constexpr std::uint64_t kMfmIdMark = (kMfmSync << 16) | 0x5554;
constexpr int kMisreadMarkCells = 4;

// The sector of an MFM data mark that no ID mark claimed: the place before
// it that is nearest the ID mark's cells, taken where few enough differ and
// the ID's CRC holds there (a misread sync or mark byte, the field whole).
bool IdBeforeData(const CellStream& cells, const Mark& data, std::size_t revolution,
                  DecodedSector& sector) {
  const std::size_t idCells = 64 + 6 * 16;
  const std::size_t farthest = idCells + kDataMarkWindow * 16;
  if (data.begin < idCells) return false;
  std::size_t best = 0;
  int fewest = kMisreadMarkCells + 1;
  for (std::size_t at = data.begin > farthest ? data.begin - farthest : 0;
       at + idCells <= data.begin; ++at) {
    int differ = std::popcount(CellWindow(cells, at) ^ kMfmIdMark);
    if (differ < fewest) {
      fewest = differ;
      best = at;
    }
  }
  if (fewest > kMisreadMarkCells) return false;
  const Mark id = {best, best + 63, best + 64, MarkKind::kId, 0xFE, 16, true};
  if (!ReadId(cells, id, revolution, sector)) return false;
  ReadData(cells, data, sector);
  return true;
}

}  // namespace

void ReadDataAfterId(const CellStream& cells, DecodedSector& sector) {
  std::vector<Mark> marks;
  const std::size_t idEnd = sector.idCell + 6u * sector.cellsPerByte;
  FindMarks(cells, idEnd, idEnd + (kDataMarkWindow + 4) * sector.cellsPerByte, marks);
  const std::size_t j = DataMarkAfter(marks, 0, sector);
  if (j == marks.size()) {
    sector.header.state = SectorState::kNoData;
    sector.data.clear();
    return;
  }
  ReadData(cells, marks[j], sector);
}

void DecodeSectorsWithin(const CellStream& cells, std::size_t from, std::size_t to,
                         std::vector<DecodedSector>& out, std::vector<DecodedSector>* unclaimed) {
  out.clear();
  if (unclaimed != nullptr) unclaimed->clear();
  std::vector<Mark> marks;
  // Marks a little beyond the range too: the DAM of its last IDAM.
  FindMarks(cells, from, to + (kDataMarkWindow + 16) * 32, marks);
  // The data marks that an ID mark's sector took.
  std::vector<bool> claimed(marks.size(), false);
  const std::size_t revolutions = std::min(cells.countedRevolutions, cells.revolutionStarts.size());
  std::size_t revolution = 0;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    // A mark belongs to the revolution its sync begins in, even where the
    // index falls inside it or its field: that one's decoding reads it.
    const Mark& id = marks[i];
    if (id.begin >= to) break;
    if (id.kind != MarkKind::kId || id.begin < from) continue;
    while (revolution + 1 < cells.revolutionStarts.size() &&
           cells.revolutionStarts[revolution + 1] <= id.begin) {
      ++revolution;
    }
    if (revolution >= revolutions || out.size() >= kMaxTrackHeaders) break;

    DecodedSector sector;
    if (!ReadId(cells, id, revolution, sector)) {
      sector.header.state = SectorState::kIdCrcError;
      out.push_back(std::move(sector));
      continue;
    }

    std::size_t j = DataMarkAfter(marks, i + 1, sector);
    const Mark* data = j < marks.size() ? &marks[j] : nullptr;
    if (data == nullptr) {
      sector.header.state = SectorState::kNoData;
      out.push_back(std::move(sector));
      continue;
    }
    claimed[j] = true;
    ReadData(cells, *data, sector);
    if (sector.header.state != SectorState::kDataCrcError) {
      // Marks inside a good data field are data, not marks.
      const std::size_t dataEnd =
          data->fieldStart + (sector.header.bytes + 2u) * data->cellsPerByte;
      while (j + 1 < marks.size() && marks[j + 1].fieldStart < dataEnd) claimed[++j] = true;
      i = j;
    }
    out.push_back(std::move(sector));
  }
  if (unclaimed == nullptr) return;
  // As many looked for as a track may have headers (noise may show many).
  revolution = 0;
  std::size_t looked = 0;
  for (std::size_t k = 0; k < marks.size() && looked < kMaxTrackHeaders; ++k) {
    const Mark& data = marks[k];
    if (data.begin >= to) break;
    if (claimed[k] || data.kind == MarkKind::kId || !data.mfm || data.begin < from) continue;
    while (revolution + 1 < cells.revolutionStarts.size() &&
           cells.revolutionStarts[revolution + 1] <= data.begin) {
      ++revolution;
    }
    if (revolution >= revolutions) break;
    DecodedSector sector;
    ++looked;
    if (IdBeforeData(cells, data, revolution, sector)) unclaimed->push_back(std::move(sector));
  }
}
