// The images Ferrit reads in its own process, and one that its worker
// serves, next to libdsk's own tools in the same run: CPU time per run of
// `ferrit --map` and of dskscan on ImageDisk files of 80 x 2 x 9 x 512 and
// 80 x 2 x 64 x 128, on a raw 1.44 MB image and on an 80 x 2 x 9 extended
// DSK; of `ferrit --map` next to dskid (the map runs detection and more);
// and the growth with the number of sectors (CPU time per run and per
// sector added, for four sizes). Each ratio is the median of nine batches
// taken in turns. Writes the images into WORKDIR.
//
// Usage: own_images_bench FERRIT WORKDIR [ROUNDS]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/command_runs.h"
#include "bench/support/cpu_time.h"
#include "tests/ferrit/disk_image_maker.h"
#include "tests/support/whole_file.h"

namespace {

struct Goal {
  const char* what;
  std::string path;
  const char* tool;  // dskscan or dskid
  double most;       // the ratio that is the goal
};

// CPU seconds per run of `ours` and of `theirs`, and the ratio of the two:
// `rounds` runs of each in batches taken in turns, so that a change in the
// machine's load falls on both, and the median batch of each. Negative
// times when a run failed.
struct Pair {
  double ours, theirs, ratio;
};

Pair MeasurePair(const std::vector<std::string>& ours, const std::vector<std::string>& theirs,
                 int rounds) {
  constexpr int kBatches = 9;
  const int perBatch = rounds < kBatches ? 1 : rounds / kBatches;
  std::vector<double> a, b, r;
  for (int batch = 0; batch < kBatches; ++batch) {
    const double x = CpuPerRun(ours, perBatch);
    const double y = CpuPerRun(theirs, perBatch);
    if (x < 0 || y < 0) return {x < 0 ? -1.0 : 0.0, y < 0 ? -1.0 : 0.0, 0.0};
    a.push_back(x);
    b.push_back(y);
    r.push_back(y > 0 ? x / y : 0.0);
  }
  for (std::vector<double>* v : {&a, &b, &r}) std::sort(v->begin(), v->end());
  return {a[kBatches / 2], b[kBatches / 2], r[kBatches / 2]};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "Usage: own_images_bench FERRIT WORKDIR [ROUNDS]\n");
    return 2;
  }
  const std::string ferrit = argv[1];
  const std::string dir = argv[2];
  int rounds = argc > 3 ? std::atoi(argv[3]) : 20;
  if (rounds < 1) rounds = 1;

  const std::string imd9 = dir + "/own-80x2x9.imd";
  const std::string imd64 = dir + "/own-80x2x64x128.imd";
  const std::string raw = dir + "/own-1440k.img";
  const std::string edsk = dir + "/own-80x2x9.dsk";
  std::vector<MadeTrack> nine = RegularTracks(80, 2, 9, 512);
  nine[0].sectors[0].data = BootSector(80, 2, 9);
  std::string rawBytes(1474560, '\xF6');
  rawBytes.replace(0, 512, BootSector(80, 2, 18));
  if (!WriteFile(imd9, ImdImage(nine)) ||
      !WriteFile(imd64, ImdImage(RegularTracks(80, 2, 64, 128))) || !WriteFile(raw, rawBytes) ||
      !WriteFile(edsk, EdskImage(nine))) {
    std::fprintf(stderr, "own_images_bench: cannot write the images in %s\n", dir.c_str());
    return 2;
  }
  const Goal goals[] = {
      {"--map, ImageDisk 80 x 2 x 9 x 512", imd9, "dskscan", 0.5},
      {"--map, ImageDisk 80 x 2 x 64 x 128", imd64, "dskscan", 0.1},
      {"--map, raw 1.44 MB", raw, "dskscan", 0.7},
      {"--map, extended DSK 80 x 2 x 9 (worker)", edsk, "dskscan", 1.2},
      {"--map (detection and more), ImageDisk 80 x 2 x 9", imd9, "dskid", 1.0},
  };
  bool within = true;
  for (const Goal& goal : goals) {
    const Pair pair = MeasurePair({ferrit, "--map", goal.path}, {goal.tool, goal.path}, rounds);
    const double map = pair.ours, tool = pair.theirs, ratio = pair.ratio;
    if (map < 0 || tool < 0) {
      std::fprintf(stderr, "own_images_bench: %s failed on %s\n",
                   map < 0 ? "ferrit --map" : goal.tool, goal.path.c_str());
      return 2;
    }
    std::printf("%-52s ferrit %7.2f ms CPU, %s %7.2f ms; ratio %.2f (goal: at most %.1f)\n",
                goal.what, map * 1e3, goal.tool, tool * 1e3, ratio, goal.most);
    within = within && ratio <= goal.most;
  }

  // Growth: 80 x 2 tracks of 8, 16, 32 and 64 sectors of 128 bytes.
  double lastCpu = 0;
  long lastSectors = 0;
  for (int perTrack : {8, 16, 32, 64}) {
    const std::string path = dir + "/own-growth-" + std::to_string(perTrack) + ".imd";
    if (!WriteFile(path, ImdImage(RegularTracks(80, 2, perTrack, 128)))) return 2;
    const long sectors = 80L * 2 * perTrack;
    const double map = CpuPerRun({ferrit, "--map", path}, rounds);
    const double scan = CpuPerRun({"dskscan", path}, rounds);
    if (map < 0 || scan < 0) return 2;
    std::printf("growth: %5ld sectors: ferrit %6.2f ms", sectors, map * 1e3);
    if (lastSectors > 0) {
      std::printf(", %.3f us per sector added",
                  (map - lastCpu) * 1e6 / double(sectors - lastSectors));
    }
    std::printf("; dskscan %6.2f ms\n", scan * 1e3);
    lastCpu = map;
    lastSectors = sectors;
  }
  return within ? 0 : 1;
}
