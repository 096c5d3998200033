#include "ferrit/drives/flux/clock_recovery.h"

#include <algorithm>
#include <cmath>

namespace {

// The histogram: bins of 1/16 us up to 12 us; the two-cell interval lies
// between 0.8 us (1 Mbit/s) and 12 us (FM well below 125 kbit/s).
constexpr double kBinNanoseconds = 62.5;
constexpr int kBins = 192;
constexpr int kLowestPeakBin = 13;
// A peak counts when it holds at least this share of the highest one.
constexpr int kPeakShare = 20;
// Intervals looked at for the rate: enough for a few thousand bytes.
constexpr std::size_t kSampleIntervals = 8192;
constexpr std::size_t kFewestSamples = 64;
// The coarsest tick that still tells cells apart.
constexpr double kFewestTicksPerCell = 4.0;

// The PLL in fixed point, 2^32 to a cell; its phase gain in 2^-16.
constexpr std::int64_t kOneCell = std::int64_t{1} << 32;
constexpr double kPhaseGainUnit = 65536;
// Runs between transitions: no valid MFM or FM stream has one of a single
// cell or of more than four; a longer one is a gap without flux, after
// which the loop takes its phase afresh. A gap gives no more cells than
// it takes to tell it from data.
constexpr std::int64_t kLongestRun = 16;
constexpr std::int64_t kLongestGap = 64;

// A transition's lean in 1/256 of a cell (2^24 in the loop's fixed point),
// at most half a cell either way.
constexpr std::int64_t kLeanUnit = std::int64_t{1} << 24;
constexpr std::int64_t kMostLean = 127;

// A known rate needs fewer intervals to be refined.
constexpr std::size_t kRefineIntervals = 1024;

std::size_t SampleEnd(const FluxTrack& flux, std::size_t most = kSampleIntervals) {
  return std::min(flux.intervals.size(), most);
}

// Refines a period by the intervals that lie near two, three or four cells;
// `near` counts them.
double RefinePeriod(const FluxTrack& flux, double period, std::size_t& nearCount,
                    std::size_t most = kSampleIntervals) {
  double ticks = 0, cells = 0;
  std::size_t nearSoFar = 0;
  const double inverse = 1 / period;
  std::size_t end = SampleEnd(flux, most);
  for (std::size_t i = 0; i < end; ++i) {
    double d = flux.intervals[i];
    double x = d * inverse;
    double n = static_cast<double>(static_cast<int>(x + 0.5));
    bool near = n >= 2 && n <= 4 && std::fabs(x - n) <= 0.3;
    ticks += near ? d : 0;
    cells += near ? n : 0;
    nearSoFar += near;
  }
  nearCount = nearSoFar;
  return cells > 0 ? ticks / cells : period;
}

double RefinePeriod(const FluxTrack& flux, double period) {
  std::size_t nearCount = 0;
  return RefinePeriod(flux, period, nearCount);
}

}  // namespace

bool EstimateCellPeriod(const FluxTrack& flux, double& period) {
  if (flux.tickNanoseconds <= 0) return false;
  int counts[kBins + 2] = {};
  std::size_t end = SampleEnd(flux);
  std::size_t used = 0;
  for (std::size_t i = 0; i < end; ++i) {
    double bin = flux.intervals[i] * flux.tickNanoseconds / kBinNanoseconds;
    if (bin >= kBins) continue;
    ++counts[static_cast<int>(bin) + 1];
    ++used;
  }
  if (used < kFewestSamples) return false;
  int smooth[kBins + 2] = {};
  int highest = 0;
  for (int i = 1; i <= kBins; ++i) {
    smooth[i] = counts[i - 1] + counts[i] + counts[i + 1];
    if (i - 1 >= kLowestPeakBin) highest = std::max(highest, smooth[i]);
  }
  if (highest == 0) return false;
  // The first peak: a bin no lower than those within a quarter of its own
  // time before it and higher than those as far after it, so that a bump on
  // the flank of a broad peak (flux with much jitter) is not taken for one.
  int peak = -1;
  for (int i = kLowestPeakBin + 1; i < kBins && peak < 0; ++i) {
    if (smooth[i] * kPeakShare < highest) continue;
    const int reach = std::max(1, i / 4);
    bool top = true;
    for (int k = std::max(1, i - reach); k < i; ++k) top = top && smooth[k] <= smooth[i];
    for (int k = i + 1; k <= std::min(kBins, i + reach); ++k) top = top && smooth[k] < smooth[i];
    if (top) peak = i - 1;
  }
  if (peak < 0) return false;
  double twoCells = (peak + 0.5) * kBinNanoseconds / flux.tickNanoseconds;
  double found = RefinePeriod(flux, RefinePeriod(flux, twoCells / 2));
  if (!(found >= kFewestTicksPerCell)) return false;
  period = found;
  return true;
}

bool RefineCellPeriod(const FluxTrack& flux, double guess, double& period) {
  if (!(guess >= kFewestTicksPerCell)) return false;
  std::size_t nearCount = 0;
  double found = RefinePeriod(flux, guess, nearCount, kRefineIntervals);
  if (nearCount < kFewestSamples || !(found >= kFewestTicksPerCell)) return false;
  period = found;
  return true;
}

namespace {

// Bit cells from flux. With kFollow the PLL follows each transition as said
// below; without, each interval is measured on its own against the period.
// With kLean each transition's place in its cell is noted in `leans`.
template <bool kFollow, bool kLean>
void Cells(const FluxTrack& flux, double period, const PllSettings& pll, CellStream& out,
           std::vector<std::int8_t>* leans) {
  ClearCells(out);
  out.countedRevolutions = flux.countedRevolutions;

  // The PLL in fixed point, 2^32 to a cell: `rate` is cells per tick, and
  // `phase` the time since the last cell that held a transition, as the
  // loop places that cell. Each transition's error (its distance from the
  // nearest cell) moves the phase by the phase gain of it and the rate by
  // the frequency gain of it; the rate stays within the range set.
  const double one = static_cast<double>(kOneCell);
  const std::int64_t nominal = std::llround(one / period);
  const std::int64_t slowest = std::llround(one / (period * (1 + pll.periodRange)));
  const std::int64_t fastest = std::llround(one / (period * (1 - pll.periodRange)));
  const std::int64_t rateGain = std::llround(static_cast<double>(nominal) * pll.frequencyGain);
  const std::int64_t phaseGain = std::llround(pll.phaseGain * kPhaseGainUnit);

  // No interval gives more cells than the fastest rate allows or than a
  // gap, and the track no more than kMaxTrackCells: the words are made room
  // for at once.
  const std::size_t count = flux.intervals.size();
  const double longest = static_cast<double>(kLongestGap) * period;
  double total = 0;
  for (std::uint32_t d : flux.intervals) total += std::min(static_cast<double>(d), longest);
  double bound = total * static_cast<double>(fastest) / one + static_cast<double>(count) + 64;
  const std::size_t cellRoom = bound < static_cast<double>(kMaxTrackCells)
                                   ? static_cast<std::size_t>(bound)
                                   : kMaxTrackCells;
  std::vector<std::uint64_t>& words = out.words;
  words.assign(cellRoom / 64 + 1, 0);
  if constexpr (kLean) {
    leans->clear();
    leans->reserve(count);
  }
  std::uint64_t* word = words.data();
  // The cells written so far; the word they end in is gathered in `current`
  // and stored each time (without reading it back, which would hold up the
  // loop).
  std::size_t written = 0;
  std::size_t currentWord = 0;
  std::uint64_t current = 0;

  std::int64_t rate = nominal;
  std::int64_t phase = 0;
  // The rate takes each correction a transition late, which keeps the
  // loop quick and changes nothing at the rate's slow pace.
  std::int64_t correction = 0;
  // The run and the error of the last transition.
  std::int64_t lastRun = 0, lastError = 0;
  // Revolution by revolution, so that nothing but the loop runs inside.
  const std::uint32_t* intervals = flux.intervals.data();
  const std::size_t revolutions = flux.revolutionStarts.size();
  bool full = false;
  for (std::size_t r = 0; r <= revolutions && !full; ++r) {
    std::size_t begin = r == 0 ? 0 : flux.revolutionStarts[r - 1];
    std::size_t end = r < revolutions ? flux.revolutionStarts[r] : count;
    if (r > 0) out.revolutionStarts.push_back(written);
    for (std::size_t i = begin; i < end; ++i) {
      std::int64_t at = phase + static_cast<std::int64_t>(intervals[i]) * rate;
      std::int64_t n = (at + kOneCell / 2) >> 32;
      std::int64_t error = at - n * kOneCell;
      std::int64_t limited = error;
      if (n < 2 || n > 4) {
        if (n <= 0) {  // a spurious transition right after the last one
          phase = at;
          continue;
        }
        if (n > kLongestRun) {  // a gap without flux: the phase is taken afresh
          n = std::min<std::int64_t>(n, kLongestGap);
          error = limited = 0;
        } else {
          // A run too short or too long for any valid stream is taken as
          // the nearest valid one.
          const std::int64_t read = n;
          if (n == 1) n = 2;
          if (n == 5 && at < kOneCell * 19 / 4) n = 4;
          error = at - n * kOneCell;
          // Or else the transition before lay in the cell next to its own,
          // the one it leant towards, and this one is where it was read:
          // whichever puts both nearer the middle of their cells.
          const std::int64_t shift = read == 1 ? -1 : 1;
          const std::int64_t movedRun = lastRun + shift;
          if constexpr (kFollow) {
            if ((read == 1 || read == 5) && movedRun >= 2 && movedRun <= 4 && written >= 2 &&
                (lastError < 0) == (shift < 0) && lastError != 0) {
              const double before = static_cast<double>(lastError) / one;
              const double taken = static_cast<double>(error) / one;
              const double moved = 1 - std::fabs(before);
              const double there = static_cast<double>(at - read * kOneCell) / one;
              if (moved * moved + there * there < before * before + taken * taken) {
                const std::size_t from = written - 1;
                const std::size_t to = shift < 0 ? from - 1 : from + 1;
                current &= ~((std::uint64_t{1} << 63) >> (from & 63));
                word[currentWord] = current;
                if ((to >> 6) == currentWord) {
                  current |= (std::uint64_t{1} << 63) >> (to & 63);
                  word[currentWord] = current;
                } else if (shift < 0) {  // into the word before, stored already
                  word[to >> 6] |= (std::uint64_t{1} << 63) >> (to & 63);
                } else {  // the first cell of the next word
                  currentWord = to >> 6;
                  current = std::uint64_t{1} << 63;
                  word[currentWord] = current;
                }
                written = to + 1;
                if constexpr (kLean) {
                  leans->back() = static_cast<std::int8_t>(std::clamp<std::int64_t>(
                      (lastError - shift * kOneCell) / kLeanUnit, -kMostLean, kMostLean));
                }
                n = read - shift;
                error = at - read * kOneCell;
              }
            }
          }
          limited = std::clamp(error, -kOneCell / 2, kOneCell / 2);
        }
      }
      // The run: n - 1 cells without a transition, then one with.
      std::size_t last = written + static_cast<std::size_t>(n) - 1;
      if (last >= cellRoom) {
        full = true;
        break;
      }
      const std::size_t place = last >> 6;
      current = place == currentWord ? current : 0;
      current |= (std::uint64_t{1} << 63) >> (last & 63);
      word[place] = current;
      currentWord = place;
      written = last + 1;
      if constexpr (kLean) {
        // A gap's transition is taken afresh, so it leans nowhere.
        std::int64_t lean = std::clamp<std::int64_t>(error / kLeanUnit, -kMostLean, kMostLean);
        leans->push_back(static_cast<std::int8_t>(lean));
      }
      lastRun = n;
      lastError = error;
      if constexpr (kFollow) {
        phase = error - ((limited * phaseGain) >> 16);
        rate -= correction;
        correction = (limited * rateGain) >> 32;
        if ((i & 31) == 0) rate = std::clamp(rate, slowest, fastest);
      } else {
        phase = 0;
      }
    }
  }
  while (out.revolutionStarts.size() < revolutions) out.revolutionStarts.push_back(written);
  out.count = written;
  words.resize((written + 63) / 64);
}

}  // namespace

void RecoverCells(const FluxTrack& flux, double period, const PllSettings& pll, CellStream& out) {
  Cells<true, false>(flux, period, pll, out, nullptr);
}

void RecoverCellsWithLeans(const FluxTrack& flux, double period, const PllSettings& pll,
                           CellStream& out, std::vector<std::int8_t>& leans) {
  Cells<true, true>(flux, period, pll, out, &leans);
}

void QuantizeCells(const FluxTrack& flux, double period, CellStream& out) {
  Cells<false, false>(flux, period, PllSettings{}, out, nullptr);
}
