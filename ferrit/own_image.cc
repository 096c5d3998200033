#include "ferrit/own_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "ferrit/drives/image_signature.h"
#include "ferrit/drives/imd_drive.h"
#include "ferrit/drives/libdsk_drive.h"
#include "ferrit/drives/raw_drive.h"
#include "ferrit/image_open.h"

namespace {

// Whether `name` is one of libdsk's geometries (a table look-up in libdsk,
// which reads no file).
bool LibdskFormatName(const std::string& name) {
  const std::string names = " " + LibdskFormatNames() + " ";
  return names.find(" " + name + " ") != std::string::npos;
}

// Reads up to `capacity` bytes from `fd` into `into`; the count read (less
// where the file ends first), or -1 with errno set.
ssize_t ReadUpTo(int fd, unsigned char* into, std::size_t capacity) {
  std::size_t got = 0;
  while (got < capacity) {
    ssize_t n = read(fd, into + got, capacity - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;  // the file ends, or shrank meanwhile
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// The whole of a regular file of at most kMaxSectorImageBytes that is an
// ImageDisk file or has no signature (a raw image, perhaps), and its `type`;
// false with `leave` true where the file is something else (a device, a
// folder, a larger file, another type by its first bytes), which the worker
// deals with. The first bytes decide before the rest is read.
bool ReadOwnFile(const std::string& path, std::vector<unsigned char>& bytes, ImageType& type,
                 bool& leave, std::string& error) {
  leave = false;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  if (!S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) > kMaxSectorImageBytes) {
    close(fd);
    leave = true;
    return false;
  }
  const auto capacity = static_cast<std::size_t>(info.st_size);
  unsigned char head[kSignatureBytes];
  const ssize_t headBytes = ReadUpTo(fd, head, std::min(capacity, kSignatureBytes));
  ssize_t rest = 0;
  if (headBytes >= 0) {
    type = ImageTypeOf(head, static_cast<std::size_t>(headBytes));
    if (type != ImageType::kImageDisk && type != ImageType::kUnknown) {
      close(fd);
      leave = true;
      return false;
    }
    bytes.assign(head, head + headBytes);
    if (static_cast<std::size_t>(headBytes) == kSignatureBytes) {
      bytes.resize(capacity);
      rest = ReadUpTo(fd, bytes.data() + kSignatureBytes, capacity - kSignatureBytes);
    }
  }
  if (headBytes < 0 || rest < 0) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    close(fd);
    return false;
  }
  close(fd);
  bytes.resize(static_cast<std::size_t>(headBytes + rest));  // the file may have shrunk meanwhile
  return true;
}

}  // namespace

OwnImage OpenOwnImage(const std::string& path, const std::string& formatName, bool exporting,
                      InstalledDrive& drive, RawLayoutChoice& rawLayout, bool& haveRawLayout,
                      std::string& error) {
  haveRawLayout = false;
  RawLayoutChoice named;
  const bool tableName = !formatName.empty() && NamedRawLayout(formatName, named);
  if (!formatName.empty() && !tableName && !LibdskFormatName(formatName)) {
    error = "unknown format '" + formatName + "'; known formats: " + RawLayoutNames() + " " +
            LibdskFormatNames();
    return OwnImage::kFailed;
  }
  std::vector<unsigned char> bytes;
  ImageType type = ImageType::kUnknown;
  bool leave = false;
  if (!ReadOwnFile(path, bytes, type, leave, error)) {
    return leave ? OwnImage::kForWorker : OwnImage::kFailed;
  }
  const std::size_t size = bytes.size();
  if (type == ImageType::kImageDisk) {
    if (!formatName.empty() && !exporting) {
      error = OwnLayoutText(path);
      return OwnImage::kFailed;
    }
    // A file that says it is ImageDisk and that the reader refuses is
    // reported as such: libdsk's reader of the type is laxer, not better.
    ImdDrive* imd = new ImdDrive;
    if (!LoadImdDrive(std::move(bytes), path + ": a damaged ImageDisk image", *imd, error)) {
      delete imd;
      return OwnImage::kFailed;
    }
    drive = {&kImdDrive, imd};
    return OwnImage::kOpened;
  }
  if (type != ImageType::kUnknown || size == 0) return OwnImage::kForWorker;
  RawLayoutChoice chosen;
  if (tableName) {
    chosen = named;
  } else if (!formatName.empty() || !ChooseRawLayout(bytes.data(), size, size, chosen)) {
    // A libdsk geometry, or a file of no known raw size: libdsk's drivers.
    return OwnImage::kForWorker;
  }
  RawDrive* raw = new RawDrive;
  raw->bytes = std::move(bytes);
  raw->choice = chosen;
  drive = {&kRawDrive, raw};
  rawLayout = chosen;
  haveRawLayout = true;
  return OwnImage::kOpened;
}
