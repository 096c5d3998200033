// Runs a program many times and prints the median and best wall time of one
// run and the peak resident memory, with standard output going to a file.
//
//   bench_runner RUNS OUTPUT-FILE PROGRAM [ARGUMENTS...]
// prints: median_us best_us peak_rss_kib
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double NowMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_runner RUNS OUTPUT-FILE PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  const char* outputFile = argv[2];
  std::vector<double> times;
  long peakKib = 0;
  for (int run = 0; run < runs; ++run) {
    double start = NowMicroseconds();
    pid_t child = fork();
    if (child == 0) {
      int output = open(outputFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int none = open("/dev/null", O_RDONLY);
      dup2(output, STDOUT_FILENO);
      dup2(none, STDIN_FILENO);
      execv(argv[3], argv + 3);
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    double elapsed = NowMicroseconds() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "run failed with status %d\n", status);
      return 1;
    }
    times.push_back(elapsed);
    peakKib = std::max(peakKib, usage.ru_maxrss);
  }
  std::sort(times.begin(), times.end());
  std::printf("%.1f %.1f %ld\n", times[times.size() / 2], times.front(), peakKib);
  return 0;
}
