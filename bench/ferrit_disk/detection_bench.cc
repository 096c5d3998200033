// Detection on a disk image: CPU time of opening the image and running
// format detection, next to the CPU time of dskid on the same image.
//
// Usage: detection_bench IMAGE [ROUNDS]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ferrit/format_detection.h"
#include "ferrit/libdsk_drive.h"
#include "ferrit/text_screen.h"

// Detection writes its findings to the screen; here they are only counted.
namespace {
long writtenBytes = 0;
}
void WriteText(std::string_view text) {
  writtenBytes += static_cast<long>(text.size());
}
void WriteText(unsigned char) {
  ++writtenBytes;
}
void WriteText(long, int) {
  ++writtenBytes;
}
void WriteLineEnd() {
  writtenBytes += 2;
}

namespace {

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double OwnCpu() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

double ChildrenCpu() {
  rusage usage;
  getrusage(RUSAGE_CHILDREN, &usage);
  return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

bool RunDskid(const char* image) {
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    FILE* sink = std::freopen("/dev/null", "w", stdout);
    FILE* sink2 = std::freopen("/dev/null", "w", stderr);
    (void)sink;
    (void)sink2;
    execlp("dskid", "dskid", image, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "Usage: detection_bench IMAGE [ROUNDS]\n");
    return 2;
  }
  const char* image = argv[1];
  int rounds = argc > 2 ? std::atoi(argv[2]) : 50;
  if (rounds < 1) rounds = 1;

  double start = OwnCpu();
  for (int i = 0; i < rounds; ++i) {
    std::string error;
    if (!OpenLibdskDrive(image, "", error)) {
      std::fprintf(stderr, "detection_bench: %s\n", error.c_str());
      return 2;
    }
    DetectFormat();
    CloseLibdskDrive();
  }
  double ferrit = (OwnCpu() - start) / rounds;

  double childStart = ChildrenCpu();
  for (int i = 0; i < rounds; ++i) {
    if (!RunDskid(image)) {
      std::fprintf(stderr, "detection_bench: dskid failed on %s\n", image);
      return 2;
    }
  }
  double dskid = (ChildrenCpu() - childStart) / rounds;

  std::printf("detection: %u sectors, %u tracks found\n", unsigned{LastSector},
              unsigned{LastTrack} + 1u);
  std::printf("detection CPU time per run (open + detect): %.3f ms\n", ferrit * 1e3);
  std::printf("dskid CPU time per run (whole process):     %.3f ms\n", dskid * 1e3);
  std::printf("ratio detection / dskid: %.2f (target: at most 1.00)\n",
              dskid > 0 ? ferrit / dskid : 0.0);
  return 0;
}
