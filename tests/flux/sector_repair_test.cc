// Sectors whose data CRC fails after every pass of the loop: transitions
// moved across the boundary to the next cell, which the repair tries back
// and the vote of several revolutions outweighs; a result only where the
// CRC holds, and marked repaired.
#include "ferrit/drives/flux/sector_repair.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ferrit/drives/flux/flux_track_decode.h"
#include "ferrit/drives/imd_image.h"
#include "tests/flux/flux_test_support.h"
#include "tests/support/shell_command.h"
#include "tests/support/temp_dir.h"
#include "tests/support/whole_file.h"

namespace {

constexpr std::uint8_t kDamaged = 3;  // the sector the shifts fall in

// The first cell of each field of MFM cells behind three A1 syncs and the
// mark whose cells are `markCells`: FB (data) or FE (ID).
constexpr unsigned kDataMarkCells = 0x5545, kIdMarkCells = 0x5554;
std::vector<std::size_t> Fields(const std::vector<std::uint8_t>& cells,
                                unsigned markCells = kDataMarkCells) {
  const std::uint64_t mark = 0x448944894489ull << 16 | markCells;
  std::vector<std::size_t> fields;
  std::uint64_t window = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    window = window << 1 | cells[i];
    if (i >= 63 && window == mark) fields.push_back(i + 1);
  }
  return fields;
}

// The first transition from cell `from` on in a data cell whose run before
// is shorter than four cells and after longer than two, so that moved by
// more than half a cell later it reads as a valid stream with that one
// data bit cleared.
std::size_t MovableTransition(const std::vector<std::uint8_t>& cells, std::size_t from) {
  for (std::size_t at = from;; at += 2) {
    if (cells[at] && !cells[at + 1] && !cells[at + 2] && (cells[at - 2] || cells[at - 3]))
      return at;
  }
}

struct Decoded {
  std::vector<DecodedSector> sectors;
  TrackPlan plan;
};

// Track 0 of nine sectors at 5 % jitter as `revolutions` of flux, with the
// shifts given (of each revolution's transitions at those bytes of the
// damaged sector).
std::vector<FluxRevolution> ShiftedFlux(
    std::size_t revolutions, const std::vector<std::vector<std::size_t>>& bytesPerRevolution,
    double by, TrackPlan& plan) {
  plan = RegularTrack(0, 0, 9);
  std::vector<std::uint8_t> cells = EncodeTrack(plan);
  FluxOptions options;
  options.jitter = 0.05;
  options.seed = 7;
  const std::size_t field = Fields(cells).at(kDamaged - 1);
  for (std::size_t r = 0; r < bytesPerRevolution.size(); ++r) {
    std::size_t last = 0;
    for (std::size_t byte : bytesPerRevolution[r]) {
      // A byte named again: the next transition that moves.
      last = MovableTransition(cells, std::max(field + 16 * byte + 1, last + 2));
      options.shifts.push_back({r, last, by});
    }
  }
  return CellsToFlux(std::vector<std::vector<std::uint8_t>>(revolutions, cells), options);
}

// The same decoded as the drive does; `counted` revolutions count (0: all).
Decoded DecodeShifted(std::size_t revolutions,
                      const std::vector<std::vector<std::size_t>>& bytesPerRevolution,
                      double by = 0.6, std::size_t counted = 0) {
  Decoded out;
  FluxTrack flux = ToFlux(ShiftedFlux(revolutions, bytesPerRevolution, by, out.plan));
  if (counted > 0) flux.countedRevolutions = counted;
  double period = 0;
  EXPECT_TRUE(EstimateCellPeriod(flux, period));
  CellStream scratch;
  DecodeFluxTrack(flux, period, PllSettings{}, scratch, out.sectors);
  return out;
}

const DecodedSector* Find(const Decoded& decoded, std::uint8_t number) {
  for (const DecodedSector& s : decoded.sectors) {
    if (s.header.sector == number) return &s;
  }
  return nullptr;
}

// Every sector but the damaged one good as written and not repaired.
void ExpectOthersPlainlyGood(const Decoded& decoded) {
  for (const SectorPlan& want : decoded.plan.sectors) {
    if (want.sector == kDamaged) continue;
    const DecodedSector* s = Find(decoded, want.sector);
    ASSERT_NE(s, nullptr) << int(want.sector);
    EXPECT_EQ(s->header.state, SectorState::kGood) << int(want.sector);
    EXPECT_FALSE(s->header.repaired) << int(want.sector);
    EXPECT_EQ(std::string(s->data.begin(), s->data.end()), want.data) << int(want.sector);
  }
}

// The damaged sector good with the bytes written and marked repaired, the
// others plainly good.
void ExpectMended(const Decoded& decoded) {
  const DecodedSector* s = Find(decoded, kDamaged);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->header.state, SectorState::kGood);
  EXPECT_TRUE(s->header.repaired);
  EXPECT_EQ(std::string(s->data.begin(), s->data.end()), decoded.plan.sectors[kDamaged - 1].data);
  ExpectOthersPlainlyGood(decoded);
}

struct ShiftCase {
  const char* name;
  std::vector<std::size_t> bytes;  // of the damaged sector, a transition moved in each
};

TEST(SectorRepair, TransitionsReadInTheNextCellAreTriedBack) {
  const ShiftCase cases[] = {
      {"one", {200}},
      {"two far apart", {17, 480}},
      {"two in one byte", {90, 90}},
  };
  for (const ShiftCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The revolution read round once more, as the SCP reader does.
    Decoded decoded = DecodeShifted(2, {c.bytes}, 0.6, 1);
    ExpectMended(decoded);
  }
}

// A transition late by more than half a cell before a run of two cells
// leaves a run of one, which no stream has: the loop puts the transition
// back in its own cell, and the sector reads good without a repair.
TEST(SectorRepair, TheLoopPutsBackATransitionBeforeARunOfOne) {
  TrackPlan plan = RegularTrack(0, 0, 9);
  std::vector<std::uint8_t> cells = EncodeTrack(plan);
  const std::size_t field = Fields(cells).at(kDamaged - 1);
  std::size_t at = field + 16 * 300 + 1;
  while (!(cells[at] && cells[at + 2] && (cells[at - 2] || cells[at - 3]))) at += 2;
  FluxOptions options;
  options.jitter = 0.05;
  options.shifts.push_back({0, at, 0.6});
  FluxTrack flux = ToFlux(CellsToFlux({cells}, options));
  std::vector<DecodedSector> sectors = DecodeFlux(flux);
  EXPECT_EQ(LostSectors(plan, sectors), 0) << Summary(sectors);
}

// Six transitions misread in each of three revolutions, at other places
// in each: no revolution reads or mends the sector on its own, their vote
// does.
TEST(SectorRepair, TheVoteOfThreeRevolutionsMendsWhatNoneReads) {
  const std::vector<std::vector<std::size_t>> bytes = {
      {10, 60, 110, 160, 210, 260},
      {35, 85, 135, 185, 235, 285},
      {300, 340, 380, 420, 460, 500},
  };
  for (std::size_t r = 0; r < bytes.size(); ++r) {
    // Revolution r alone (its shifts as the first revolution's).
    Decoded alone = DecodeShifted(1, {bytes[r]});
    const DecodedSector* s = Find(alone, kDamaged);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->header.state, SectorState::kDataCrcError) << r;
    EXPECT_FALSE(s->header.repaired) << r;
  }
  Decoded decoded = DecodeShifted(3, bytes);
  ExpectMended(decoded);
}

// A transition of the damaged sector's ID mark or ID field moved a cell:
// the sector is found behind its data mark, or its ID tried back, and
// marked repaired.
TEST(SectorRepair, AMisreadIdIsMendedToo) {
  TrackPlan plan = RegularTrack(0, 0, 9);
  std::vector<std::uint8_t> cells = EncodeTrack(plan);
  const std::size_t id = Fields(cells, kIdMarkCells).at(kDamaged - 1);
  // In the first A1 sync (0100010010001001) the third transition, between
  // runs of three and four cells: moved, the sync is not found.
  ASSERT_TRUE(cells[id - 64 + 8]);
  const std::size_t inField = MovableTransition(cells, id + 1);
  ASSERT_LT(inField, id + 6 * 16);
  struct {
    const char* name;
    std::size_t cell;
  } const cases[] = {{"mark", id - 64 + 8}, {"field", inField}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FluxOptions options;
    options.jitter = 0.05;
    options.shifts.push_back({0, c.cell, 0.6});
    FluxTrack flux = ToFlux(CellsToFlux({cells, cells}, options));
    flux.countedRevolutions = 1;
    // The first pass alone does not find the sector good.
    EXPECT_EQ(LostSectors(plan, DecodeFlux(flux)), 1);
    Decoded decoded;
    decoded.plan = plan;
    double period = 0;
    ASSERT_TRUE(EstimateCellPeriod(flux, period));
    CellStream scratch;
    DecodeFluxTrack(flux, period, PllSettings{}, scratch, decoded.sectors);
    EXPECT_EQ(Summary(decoded.sectors),
              "R1:good R2:good R3:good R4:good R5:good R6:good R7:good R8:good R9:good");
    ExpectMended(decoded);
  }
}

// Many misread transitions are beyond a repair: the sector stays a data
// CRC error, not marked repaired, with one revolution and with two
// damaged alike.
TEST(SectorRepair, ManyErrorsStayACrcError) {
  std::vector<std::size_t> bytes;
  for (std::size_t b = 5; b < 512; b += 42) bytes.push_back(b);
  for (std::size_t revolutions : {1u, 2u}) {
    Decoded decoded =
        DecodeShifted(revolutions, std::vector<std::vector<std::size_t>>(revolutions, bytes));
    const DecodedSector* s = Find(decoded, kDamaged);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->header.state, SectorState::kDataCrcError) << revolutions;
    EXPECT_FALSE(s->header.repaired) << revolutions;
    ExpectOthersPlainlyGood(decoded);
  }
}

// A whole run on an SCP image whose sector 3 reads only after a repair: the
// map says repaired (text and JSON), and the exported ImageDisk file holds
// the sector's bytes as written.
TEST(SectorRepair, AWholeRunShowsTheRepairAndExportsTheBytes) {
  TempDir dir("repair");
  TrackPlan plan;
  // Moved by 0.7 of a cell, a transition of byte 100 is read in the next
  // cell by every pass of the loop.
  std::vector<FluxRevolution> flux = ShiftedFlux(1, {{100}}, 0.7, plan);
  ASSERT_TRUE(WriteFile(dir / "one.scp", WriteScp({{0, flux}}, ScpOptions{})));
  const std::string run = "cd '" + dir.Path() + "' && '" + FERRIT_BINARY + "' ";
  const std::string map = RunCommand(run + "--map one.scp; echo \"exit $?\"");
  EXPECT_NE(map.find(": 1 2 3 (repaired) 4 5 6 7 8 9\n"), std::string::npos) << map;
  EXPECT_EQ(map.substr(map.rfind("exit ")), "exit 0\n");
  const std::string json = RunCommand(run + "--map --json one.scp");
  // Sector 3's entry alone says so.
  const std::size_t three = json.find("\"sector\": 3,");
  const std::size_t four = json.find("\"sector\": 4,");
  const std::size_t repaired = json.find("\"repaired\": true");
  EXPECT_TRUE(three < repaired && repaired < four) << json;
  EXPECT_EQ(json.find("\"repaired\"", repaired + 1), std::string::npos) << json;

  EXPECT_EQ(RunCommand(run + "--export out.imd one.scp >/dev/null 2>&1; echo $?"), "0\n");
  const std::string file = ReadFile(dir / "out.imd");
  ImdImage image;
  std::string error;
  ASSERT_TRUE(
      ReadImdImage(reinterpret_cast<const unsigned char*>(file.data()), file.size(), image, error))
      << error;
  const ImdTrack* track = FindImdTrack(image, 0, 0);
  ASSERT_NE(track, nullptr);
  ASSERT_EQ(track->sectors.size(), 9u);
  for (const ImdSector& sector : track->sectors) {
    std::string bytes(sector.bytes, '\0');
    CopyImdData(image, sector, reinterpret_cast<unsigned char*>(bytes.data()));
    EXPECT_FALSE(sector.dataError) << int(sector.sector);
    EXPECT_EQ(bytes, plan.sectors[sector.sector - 1u].data) << int(sector.sector);
  }
}

}  // namespace
