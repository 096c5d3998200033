// Runs programs side by side, many times, and prints for each the median
// and best wall time of one run and its peak resident memory. Every round
// runs each command once, in turn, so that a machine that slows down or
// speeds up while the benchmark runs affects all of them alike. Standard
// output goes to a file, standard input is the null device.
//
//   bench_runner RUNS OUTPUT-FILE PROGRAM [ARGUMENTS...] [-- PROGRAM [ARGUMENTS...]]...
// prints one line per command: median_us best_us peak_rss_kib
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Command {
  std::vector<char*> argv;  // ends in a null pointer
  std::vector<double> times;
  long peakKib = 0;
};

double NowMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// One run of `command`; false when it did not end with status 0.
bool RunOnce(Command& command, const char* outputFile) {
  const double start = NowMicroseconds();
  pid_t child = fork();
  if (child == 0) {
    int output = open(outputFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int none = open("/dev/null", O_RDONLY);
    dup2(output, STDOUT_FILENO);
    dup2(none, STDIN_FILENO);
    execv(command.argv[0], command.argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const double elapsed = NowMicroseconds() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed with status %d\n", command.argv[0], status);
    return false;
  }
  command.times.push_back(elapsed);
  command.peakKib = std::max(command.peakKib, usage.ru_maxrss);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: bench_runner RUNS OUTPUT-FILE PROGRAM [ARGUMENTS...] "
                 "[-- PROGRAM [ARGUMENTS...]]...\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  const char* outputFile = argv[2];
  std::vector<Command> commands(1);
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) {
      commands.emplace_back();
    } else {
      commands.back().argv.push_back(argv[i]);
    }
  }
  for (Command& command : commands) {
    if (command.argv.empty()) {
      std::fprintf(stderr, "bench_runner: an empty command\n");
      return 2;
    }
    command.argv.push_back(nullptr);
  }
  for (int run = 0; run < runs; ++run) {
    for (Command& command : commands) {
      if (!RunOnce(command, outputFile)) return 1;
    }
  }
  for (Command& command : commands) {
    std::sort(command.times.begin(), command.times.end());
    std::printf("%.1f %.1f %ld\n", command.times[command.times.size() / 2], command.times.front(),
                command.peakKib);
  }
  return 0;
}
