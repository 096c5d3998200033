// The disk part, and the choice of the disk that stands in drive B:.
#include "ferrit/disk_part.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "ferrit/format_detection.h"
#include "ferrit/libdsk_drive.h"
#include "ferrit/sector_viewer.h"
#include "ferrit/stderr_capture.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: ferrit [--format NAME] [IMAGE]\n"
    "Shows the sectors of a floppy disk of non-standard format in drive B:.\n"
    "  IMAGE          the disk in drive B:: an image file of any type libdsk\n"
    "                 knows (raw .img, .DSK, .IMD, .TD0, ...) or a floppy device\n"
    "                 such as /dev/fd1; without one, the host's second floppy\n"
    "                 drive, or an empty drive where there is none\n"
    "  --format NAME  the libdsk geometry of a raw image (e.g. pcw720, ibm1440)\n"
    "  --help         show this text\n";

int UsageError(const std::string& message) {
  std::fprintf(stderr, "ferrit: %s\n%.*s", message.c_str(), static_cast<int>(kUsage.size()),
               kUsage.data());
  return 2;
}

}  // namespace

void RunDiskPart() {
  // Numbers left over from the last disk's lines belong to that disk.
  DropPendingNumbers();
  DetectFormat();
  RunSectorViewer();
}

int PrepareDrive(int argc, char** argv) {
  std::string formatName;
  std::string image;
  bool haveImage = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (argument == "--help") {
      std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
      std::fflush(stdout);
      return 0;
    }
    if (argument == "--format") {
      if (i + 1 >= argc) return UsageError("--format needs a format name");
      formatName = argv[++i];
      continue;
    }
    if (argument.size() > 1 && argument[0] == '-') {
      return UsageError("unknown option " + std::string(argument));
    }
    if (haveImage) return UsageError("only one disk image can be in the drive");
    image = argument;
    haveImage = true;
  }
  if (!haveImage && !formatName.empty()) return UsageError("--format needs an image");

  if (haveImage) {
    std::string error;
    if (!OpenLibdskDrive(image, formatName, error)) {
      std::fprintf(stderr, "ferrit: %s\n", error.c_str());
      return 2;
    }
  } else {
    OpenHostFloppyDrive();
  }
  StartStderrCapture();
  return -1;
}
