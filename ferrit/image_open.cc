#include "ferrit/image_open.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "ferrit/disk_drive.h"
#include "ferrit/libdsk_drive.h"

namespace {

std::string MegabytesText(std::uint64_t bytes) {
  return std::to_string(bytes >> 20) + " MiB";
}

}  // namespace

bool OpenDiskImage(const std::string& path, const std::string& formatName, std::string& error) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > kMaxSectorImageBytes) {
    error = path + ": " + std::to_string(info.st_size) +
            " bytes is larger than any floppy disk image (at most " +
            MegabytesText(kMaxSectorImageBytes) + ")";
    return false;
  }
  return OpenLibdskDrive(path, formatName, error);
}

void CloseDiskImage() {
  CloseLibdskDrive();
}
