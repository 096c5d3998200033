// Clock recovery on flux that the encoder writes with timing faults: the
// rates and speeds of real drives, jitter of 8 % of a cell with a drive 2 %
// off speed and wobbling, and a sector that only a later revolution reads.
#include "ferrit/drives/flux/clock_recovery.h"

#include <gtest/gtest.h>

#include <ostream>

#include "tests/flux/flux_test_support.h"

namespace {

struct RateCase {
  const char* name;
  TrackEncoding encoding;
  double cellNanoseconds;  // of the cells the encoder writes
  std::size_t cellsPerRevolution;
  unsigned sectors;
  std::uint8_t sizeCode;
};
void PrintTo(const RateCase& c, std::ostream* out) {
  *out << c.name;
}

// clang-format off
constexpr RateCase kRates[] = {
    // MFM: double density at 300 and 360 rpm, in a high-density drive at
    // 360 rpm (300 kbit/s), high density at 300 and 360 rpm.
    {"mfm_250k_300rpm", TrackEncoding::kMfm, 2000,  100000,  9, 2},
    {"mfm_250k_360rpm", TrackEncoding::kMfm, 2000,   83333,  9, 2},
    {"mfm_300k_360rpm", TrackEncoding::kMfm, 1666.67, 100000, 9, 2},
    {"mfm_500k_300rpm", TrackEncoding::kMfm, 1000,  200000, 18, 2},
    {"mfm_500k_360rpm", TrackEncoding::kMfm, 1000,  166667, 15, 2},
    // FM, single density: 125 kbit/s, each FM cell as two cells of 2 us.
    {"fm_125k_300rpm",  TrackEncoding::kFm,  2000,  100000, 16, 0},
    {"fm_150k_360rpm",  TrackEncoding::kFm,  1666.67, 100000, 16, 0},
};
// clang-format on

class EveryRate : public ::testing::TestWithParam<RateCase> {};

// 8 % jitter, a drive 2 % fast or slow, and a slow wobble of 1 % (once a
// revolution): every sector reads good, in each revolution on its own too.
TEST_P(EveryRate, EightPerCentJitterOffSpeedLosesNoSector) {
  const RateCase& rate = GetParam();
  int lost = 0, lostAlone = 0;
  for (int track = 0; track < 6; ++track) {
    TrackPlan plan = RegularTrack(static_cast<std::uint8_t>(track), 0, rate.sectors, rate.sizeCode,
                                  1, rate.encoding);
    plan.cellsPerRevolution = rate.cellsPerRevolution;
    std::vector<std::uint8_t> cells = EncodeTrack(plan);
    FluxOptions options;
    options.cellNanoseconds = rate.cellNanoseconds;
    options.jitter = 0.08;
    options.speedError = track % 2 ? 0.02 : -0.02;
    options.wobble = 0.01;
    options.wobbleHertz = 5;
    options.seed = static_cast<std::uint64_t>(100 + track);
    std::vector<FluxRevolution> flux = CellsToFlux({cells, cells}, options);
    lost += LostSectors(plan, DecodeFlux(ToFlux(flux)));
    lostAlone += LostSectors(plan, DecodeFlux(ToFlux({flux[0]})));
  }
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(lostAlone, 0);
}

TEST_P(EveryRate, TheCellPeriodIsFoundFromTheFlux) {
  const RateCase& rate = GetParam();
  TrackPlan plan = RegularTrack(0, 0, rate.sectors, rate.sizeCode, 1, rate.encoding);
  plan.cellsPerRevolution = rate.cellsPerRevolution;
  // With much jitter the histogram's peaks are broad and rough, and the
  // period a little less sure.
  struct {
    double jitter, within;
  } const cases[] = {{0.05, 0.005}, {0.15, 0.02}};
  for (const auto& c : cases) {
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
      FluxOptions options;
      options.cellNanoseconds = rate.cellNanoseconds;
      options.jitter = c.jitter;
      options.speedError = 0.02;
      options.seed = seed;
      double period = 0;
      ASSERT_TRUE(EstimateCellPeriod(ToFlux(CellsToFlux({EncodeTrack(plan)}, options)), period));
      EXPECT_NEAR(period * 25, rate.cellNanoseconds / 1.02, rate.cellNanoseconds * c.within)
          << c.jitter << " seed " << seed;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, EveryRate, ::testing::ValuesIn(kRates),
                         [](const ::testing::TestParamInfo<RateCase>& param) {
                           return std::string(param.param.name);
                         });

TEST(ClockRecovery, ASectorBadInTheFirstRevolutionReadsGoodFromTheSecond) {
  TrackPlan first = RegularTrack(4, 1, 9);
  first.sectors[6].dataCrcError = true;
  first.sectors[2].idMarkDamaged = true;
  TrackPlan second = RegularTrack(4, 1, 9);
  FluxOptions options;
  options.jitter = 0.06;
  options.speedError = 0.01;
  std::vector<FluxRevolution> flux =
      CellsToFlux({EncodeTrack(first), EncodeTrack(second)}, options);
  EXPECT_EQ(Summary(DecodeFlux(ToFlux({flux[0]}))),
            "R1:good R2:good R4:good R5:good R6:good R7:data-crc R8:good R9:good");
  std::vector<DecodedSector> sectors = DecodeFlux(ToFlux(flux));
  EXPECT_EQ(Summary(sectors),
            "R1:good R2:good R3:good R4:good R5:good R6:good R7:good R8:good R9:good");
  EXPECT_EQ(LostSectors(second, sectors), 0);
  for (const DecodedSector& s : sectors) {
    EXPECT_EQ(s.revolution, s.header.sector == 3 || s.header.sector == 7 ? 1u : 0u);
  }
}

TEST(ClockRecovery, NoiseAndSilenceGiveNoSectors) {
  FluxTrack silence;
  silence.revolutionStarts = {0};
  silence.countedRevolutions = 1;
  double period = 0;
  EXPECT_FALSE(EstimateCellPeriod(silence, period));
  // Flux of a track never written: intervals at random.
  FluxTrack noise = silence;
  std::uint32_t x = 7;
  for (int i = 0; i < 40000; ++i) {
    x = x * 1664525 + 1013904223;
    noise.intervals.push_back(20 + (x >> 24));
  }
  EXPECT_EQ(Summary(DecodeFlux(noise)), "");
  // A tick too coarse to tell cells apart.
  FluxTrack coarse = silence;
  coarse.intervals.assign(10000, 1);
  coarse.tickNanoseconds = 4000;
  EXPECT_FALSE(EstimateCellPeriod(coarse, period));
}

}  // namespace
