// The flux drive on a double-sided 80-track double-density disk (9 sectors
// of 512 bytes, MFM at 250 kbit/s, 300 rpm) read as an SCP image of two
// revolutions a track, with 5 % jitter and a drive 1 % fast and wobbling:
//   - the CPU time of decoding every track, next to the goal of 0.6 s (1 %
//     of the minute a drive takes to read it);
//   - the peak memory of a process that opens the image and decodes every
//     track, next to 64 MiB;
//   - the CPU time of opening the image, asking its layout (as the disk
//     worker does when it answers the open) and running format detection,
//     next to the same on the same disk as an ImageDisk file through the
//     libdsk drive (the median of many rounds of each, taken in turns),
//     against a goal of at most 3 times;
//   - the CPU time of decoding the same disk's tracks as the drive does,
//     next to one pass of the loop over them (the decoding before failing
//     sectors were read again and mended), against a goal of at most 1.2
//     times;
//   - the jitter table: the disk encoded again at jitter from 0 to 15 % (2 %
//     fast or slow, 1 % wobble once a revolution) with one and with five
//     revolutions a track, the sectors kept and of them those mended, next
//     to the goals of every sector at 8 %, at 12 % with one revolution and
//     at 15 % with five; a sector read good with other bytes than written
//     fails it too.
//
// Usage: flux_bench [ROUNDS]           the whole measurement
//        flux_bench --decode-all IMAGE (the process whose memory is measured)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/cpu_time.h"
#include "ferrit/drives/disk_drive.h"
#include "ferrit/drives/flux/clock_recovery.h"
#include "ferrit/drives/flux/flux_drive.h"
#include "ferrit/drives/flux/flux_track_decode.h"
#include "ferrit/drives/flux/sector_merge.h"
#include "ferrit/drives/libdsk_drive.h"
#include "ferrit/format_detection.h"
#include "tests/flux/flux_encoder.h"
#include "tests/support/whole_file.h"

namespace {

constexpr int kCylinders = 80;
constexpr int kHeads = 2;
constexpr int kSectors = 9;
constexpr double kDecodeGoalSeconds = 0.6;
constexpr double kMemoryGoalMiB = 64;
constexpr double kDetectionGoalRatio = 3;
// Decoding a good disk may take at most this many times one pass of the
// loop, over the median of this many rounds.
constexpr double kPassRatioGoal = 1.2;
constexpr int kTimeRounds = 7;

FluxOptions DiskFlux(int cylinder, int head) {
  FluxOptions options;
  options.jitter = 0.05;
  options.speedError = 0.01;
  options.wobble = 0.005;
  options.seed = static_cast<std::uint64_t>(1 + 2 * cylinder + head);
  return options;
}

std::string MakeScp() {
  std::vector<ScpTrackData> tracks;
  for (int c = 0; c < kCylinders; ++c) {
    for (int h = 0; h < kHeads; ++h) {
      std::vector<std::uint8_t> cells = EncodeTrack(
          RegularTrack(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(h), kSectors));
      tracks.push_back(
          {static_cast<unsigned>(2 * c + h), CellsToFlux({cells, cells}, DiskFlux(c, h))});
    }
  }
  return WriteScp(tracks, ScpOptions{});
}

// The same sectors as an ImageDisk file: mode 5 (250 kbit/s MFM), size code 2.
std::string MakeImd() {
  std::string image = "IMD 1.18: 01/01/2024 00:00:00\r\nflux benchmark\r\n\x1A";
  for (int c = 0; c < kCylinders; ++c) {
    for (int h = 0; h < kHeads; ++h) {
      image += {5, static_cast<char>(c), static_cast<char>(h), kSectors, 2};
      for (int s = 1; s <= kSectors; ++s) image += static_cast<char>(s);
      for (int s = 1; s <= kSectors; ++s) {
        image += '\x01';
        image += SectorPattern(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(h),
                               static_cast<std::uint8_t>(s), 512);
      }
    }
  }
  return image;
}

const DetectionReport kSilent = {[](DetectionStage) {}, [](bool) {}, [](int) {}, [](int) {}};

// Decodes every track of the open drive; the good sectors found.
int DecodeEveryTrack() {
  int good = 0;
  const InstalledDrive& drive = InstalledDiskDrive();
  for (int c = 0; c < kCylinders; ++c) {
    for (int h = 0; h < kHeads; ++h) {
      TrackHeaders headers;
      drive.trackHeaders(1, static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(h), headers);
      for (int i = 0; i < headers.count; ++i)
        good += headers.headers[i].state == SectorState::kGood;
    }
  }
  return good;
}

int DecodeAllMode(const char* path) {
  std::string error;
  FluxDrive* drive = nullptr;
  if (!OpenFluxDrive(path, drive, error)) {
    std::fprintf(stderr, "flux_bench: %s\n", error.c_str());
    return 2;
  }
  InstallDiskDrive(kFluxDrive, drive);
  double start = OwnCpu();
  int good = DecodeEveryTrack();
  double seconds = OwnCpu() - start;
  InstallEmptyDrive();
  CloseFluxDrive(drive);
  std::printf("%d %.6f\n", good, seconds);
  return 0;
}

// Runs this program on the image in a process of its own: its CPU time for
// decoding, its good sectors and its peak memory in KiB.
bool DecodeInChild(const char* self, const std::string& image, int& good, double& seconds,
                   long& peakKiB) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return false;
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    dup2(pipeEnds[1], 1);
    close(pipeEnds[0]);
    execl(self, self, "--decode-all", image.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeEnds[1]);
  char text[128] = {};
  ssize_t got = read(pipeEnds[0], text, sizeof text - 1);
  close(pipeEnds[0]);
  int status = 0;
  rusage usage;
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      got <= 0) {
    return false;
  }
  peakKiB = usage.ru_maxrss;
  return std::sscanf(text, "%d %lf", &good, &seconds) == 2;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The flux of one track side as the SCP reader hands it over: the
// revolutions one after another, and with one revolution that one read
// round once more.
void ToTrack(const std::vector<FluxRevolution>& captured, FluxTrack& flux) {
  flux.intervals.clear();
  flux.revolutionStarts.clear();
  for (const FluxRevolution& r : captured) {
    flux.revolutionStarts.push_back(flux.intervals.size());
    flux.intervals.insert(flux.intervals.end(), r.intervals.begin(), r.intervals.end());
  }
  flux.countedRevolutions = captured.size();
  if (captured.size() == 1) {
    flux.revolutionStarts.push_back(flux.intervals.size());
    flux.intervals.insert(flux.intervals.end(), captured[0].intervals.begin(),
                          captured[0].intervals.end());
  }
}

// What the decoding kept of the whole disk at one jitter.
struct Kept {
  int kept = 0;      // read good (or mended) with the bytes written
  int repaired = 0;  // of those, mended
  int wrong = 0;     // read good or mended with other bytes: never allowed
};

// The sectors kept on the whole disk at `jitter` with `revolutions` a
// track (the decoding the drive does, retries, votes and repairs and all).
Kept KeptAt(double jitter, int revolutions) {
  Kept result;
  FluxTrack flux;
  CellStream cells;
  std::vector<DecodedSector> sectors;
  for (int c = 0; c < kCylinders; ++c) {
    for (int h = 0; h < kHeads; ++h) {
      TrackPlan plan =
          RegularTrack(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(h), kSectors);
      std::vector<std::uint8_t> encoded = EncodeTrack(plan);
      FluxOptions options;
      options.jitter = jitter;
      options.speedError = (c + h) % 2 ? 0.02 : -0.02;
      options.wobble = 0.01;
      options.seed = static_cast<std::uint64_t>(1000 * c + h + 7);
      ToTrack(CellsToFlux(std::vector<std::vector<std::uint8_t>>(
                              static_cast<std::size_t>(revolutions), encoded),
                          options),
              flux);
      double period = 0;
      sectors.clear();
      if (EstimateCellPeriod(flux, period)) {
        DecodeFluxTrack(flux, period, PllSettings{}, cells, sectors);
      }
      for (const DecodedSector& s : sectors) {
        if (s.header.state != SectorState::kGood) continue;
        bool right = false;
        for (const SectorPlan& want : plan.sectors) {
          right = right || (s.header.sector == want.sector && s.header.cylinder == want.cylinder &&
                            s.header.head == want.head &&
                            std::string(s.data.begin(), s.data.end()) == want.data);
        }
        result.wrong += !right;
      }
      for (const SectorPlan& want : plan.sectors) {
        for (const DecodedSector& s : sectors) {
          if (s.header.sector == want.sector && s.header.state == SectorState::kGood &&
              std::string(s.data.begin(), s.data.end()) == want.data) {
            ++result.kept;
            result.repaired += s.header.repaired;
            break;
          }
        }
      }
    }
  }
  return result;
}

// The CPU time of decoding every track of the benchmark's disk (as the SCP
// image holds it) as the drive does, next to one pass of the loop without
// the later passes that only failing sectors take: the medians of `rounds`
// rounds of each, taken in turns.
void GoodDiskTimes(int rounds, double& full, double& onePass) {
  std::vector<FluxTrack> tracks;
  for (int c = 0; c < kCylinders; ++c) {
    for (int h = 0; h < kHeads; ++h) {
      std::vector<std::uint8_t> cells = EncodeTrack(
          RegularTrack(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(h), kSectors));
      tracks.emplace_back();
      ToTrack(CellsToFlux({cells, cells}, DiskFlux(c, h)), tracks.back());
    }
  }
  CellStream cells;
  std::vector<DecodedSector> sectors;
  std::vector<double> fullTimes, oneTimes;
  for (int i = 0; i < rounds; ++i) {
    for (bool retries : {true, false}) {
      double start = OwnCpu();
      for (const FluxTrack& flux : tracks) {
        double period = 0;
        if (!EstimateCellPeriod(flux, period)) continue;
        if (retries) {
          DecodeFluxTrack(flux, period, PllSettings{}, cells, sectors);
        } else {
          RecoverCells(flux, period, PllSettings{}, cells);
          DecodeTrack(cells, sectors);
        }
      }
      (retries ? fullTimes : oneTimes).push_back(OwnCpu() - start);
    }
  }
  full = Median(fullTimes);
  onePass = Median(oneTimes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--decode-all") return DecodeAllMode(argv[2]);
  int rounds = argc > 1 ? std::atoi(argv[1]) : 30;
  if (rounds < 1) rounds = 1;

  char dirTemplate[] = "/tmp/flux-bench-XXXXXX";
  if (mkdtemp(dirTemplate) == nullptr) return 2;
  const std::string dir = dirTemplate;
  const std::string scp = dir + "/disk.scp", imd = dir + "/disk.imd";
  std::string scpBytes = MakeScp();
  if (!WriteFile(scp, scpBytes) || !WriteFile(imd, MakeImd())) {
    std::fprintf(stderr, "flux_bench: cannot write the images in %s\n", dir.c_str());
    return 2;
  }
  std::printf("disk: %d cylinders, %d heads, %d sectors of 512 bytes, MFM 250 kbit/s, 300 rpm\n",
              kCylinders, kHeads, kSectors);
  std::printf("SCP image: 2 revolutions a track, jitter 5 %%, 1 %% fast, 0.5 %% wobble: %.1f MB\n",
              static_cast<double>(scpBytes.size()) / 1e6);
  scpBytes.clear();
  scpBytes.shrink_to_fit();

  int good = 0;
  double decodeSeconds = 0;
  long peakKiB = 0;
  bool failed = false;
  if (!DecodeInChild(argv[0], scp, good, decodeSeconds, peakKiB)) {
    std::fprintf(stderr, "flux_bench: decoding in a child failed\n");
    return 2;
  }
  std::printf("decode every track: %.0f ms CPU, %d of %d sectors good   (goal: at most %.0f ms)\n",
              decodeSeconds * 1e3, good, kCylinders * kHeads * kSectors, kDecodeGoalSeconds * 1e3);
  double peakMiB = static_cast<double>(peakKiB) / 1024;
  std::printf("peak memory, open and decode every track: %.1f MiB   (goal: at most %.0f MiB)\n",
              peakMiB, kMemoryGoalMiB);
  failed = failed || decodeSeconds > kDecodeGoalSeconds || peakMiB > kMemoryGoalMiB ||
           good != kCylinders * kHeads * kSectors;

  std::vector<double> scpTimes, imdTimes;
  int sectors = 0, tracks = 0;
  for (int i = 0; i < rounds; ++i) {
    std::string error;
    double start = OwnCpu();
    FluxDrive* drive = nullptr;
    if (!OpenFluxDrive(scp, drive, error)) {
      std::fprintf(stderr, "flux_bench: %s\n", error.c_str());
      return 2;
    }
    InstallDiskDrive(kFluxDrive, drive);
    DriveLayout layout;
    InstalledDiskDrive().layout(1, layout);
    DetectFormat(kSilent);
    InstallEmptyDrive();
    CloseFluxDrive(drive);
    scpTimes.push_back(OwnCpu() - start);
    sectors = LastSector;
    tracks = LastTrack + 1;
    start = OwnCpu();
    LibdskDrive* libdsk = nullptr;
    if (!OpenLibdskDrive(imd, "", libdsk, error)) {
      std::fprintf(stderr, "flux_bench: %s\n", error.c_str());
      return 2;
    }
    InstallDiskDrive(kLibdskDrive, libdsk);
    InstalledDiskDrive().layout(1, layout);
    DetectFormat(kSilent);
    InstallEmptyDrive();
    CloseLibdskDrive(libdsk);
    imdTimes.push_back(OwnCpu() - start);
  }
  double scpDetect = Median(scpTimes), imdDetect = Median(imdTimes);
  double ratio = imdDetect > 0 ? scpDetect / imdDetect : 0;
  std::printf(
      "detection (open, layout, detect; median of %d): SCP %.2f ms, same disk as IMD %.2f ms, "
      "ratio %.2f   (goal: at most %.0f)\n",
      rounds, scpDetect * 1e3, imdDetect * 1e3, ratio, kDetectionGoalRatio);
  std::printf("detection found %d sectors, %d tracks\n", sectors, tracks);
  failed = failed || ratio > kDetectionGoalRatio || sectors != kSectors || tracks != kCylinders;

  // Decoding a good disk as the drive does, next to one pass of the loop:
  // what failing sectors' later passes may cost a disk without them.
  double full = 0, onePass = 0;
  GoodDiskTimes(kTimeRounds, full, onePass);
  const double passRatio = onePass > 0 ? full / onePass : 0;
  std::printf(
      "decode the good disk (median of %d): %.0f ms, one pass of the loop %.0f ms, ratio %.2f   "
      "(goal: at most %.1f)\n",
      kTimeRounds, full * 1e3, onePass * 1e3, passRatio, kPassRatioGoal);
  failed = failed || passRatio > kPassRatioGoal;

  // The jitter table: sectors kept at rising jitter, with one and with
  // five revolutions a track, and of them those mended.
  const int all = kCylinders * kHeads * kSectors;
  std::printf(
      "jitter table: sectors kept of %d, (mended) (2 %% fast or slow, 1 %% wobble once a "
      "revolution)\n",
      all);
  std::printf("  jitter   1 revolution     5 revolutions\n");
  int keptOneAt12 = 0, keptFiveAt15 = 0, keptAt8 = 0, wrong = 0;
  for (int percent : {0, 2, 4, 6, 8, 10, 12, 13, 14, 15}) {
    const double jitter = percent / 100.0;
    const Kept one = KeptAt(jitter, 1), five = KeptAt(jitter, 5);
    std::printf("  %4d %%   %5d (%5d)   %6d (%5d)\n", percent, one.kept, one.repaired, five.kept,
                five.repaired);
    wrong += one.wrong + five.wrong;
    if (percent == 8) keptAt8 = std::min(one.kept, five.kept);
    if (percent == 12) keptOneAt12 = one.kept;
    if (percent == 15) keptFiveAt15 = five.kept;
  }
  std::printf(
      "  (goals: every sector at 8 %%, at 12 %% with one revolution and at 15 %% with five; none "
      "with wrong bytes)\n");
  if (wrong > 0) std::printf("  %d sectors read good with wrong bytes\n", wrong);
  failed = failed || keptAt8 != all || keptOneAt12 != all || keptFiveAt15 != all || wrong > 0;

  std::remove(scp.c_str());
  std::remove(imd.c_str());
  rmdir(dir.c_str());
  return failed ? 1 : 0;
}
