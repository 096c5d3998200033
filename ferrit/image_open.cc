#include "ferrit/image_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ferrit/drives/disk_drive.h"
#include "ferrit/drives/flux/flux_drive.h"
#include "ferrit/drives/flux/kryoflux_set.h"
#include "ferrit/drives/flux/pll_settings.h"
#include "ferrit/drives/image_signature.h"
#include "ferrit/drives/libdsk_drive.h"

namespace {

std::string MegabytesText(std::uint64_t bytes) {
  return std::to_string(bytes >> 20) + " MiB";
}

// What the first bytes of a regular file say it is, read from the one
// descriptor that its size comes from too; anything else is left to libdsk.
bool TypeOfFile(const std::string& path, struct stat& info, ImageType& type, std::string& error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 || fstat(fd, &info) != 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  type = ImageType::kUnknown;
  if (S_ISREG(info.st_mode)) {
    unsigned char head[kSignatureBytes] = {};
    ssize_t got = read(fd, head, sizeof(head));
    if (got > 0) type = ImageTypeOf(head, static_cast<std::size_t>(got));
  }
  close(fd);
  return true;
}

// The image types tried for a file that no back end takes, for a message
// that the user can act on.
constexpr char kTypesTried[] =
    "ImageDisk, CPCEMU and Extended DSK, TeleDisk, CopyQM and the disk library's other types, "
    "SCP, KryoFlux and HFE flux and bitstream images, and raw images of a floppy's size";

// The disk library's answer for a file it cannot open is the error of its
// last attempt (often "No such file or directory", for a file that exists):
// said instead as what the file is not.
std::string UnreadableText(const std::string& path, const struct stat& info, ImageType type,
                           const std::string& error) {
  if (error.rfind("cannot open " + path + ": ", 0) != 0) return error;
  if (S_ISCHR(info.st_mode))
    return path + ": a character device, neither a disk image nor a floppy drive";
  if (!S_ISREG(info.st_mode)) return error;
  if (type == ImageType::kImageDisk)
    return path + ": a damaged ImageDisk image: the disk library cannot read it";
  return path + ": not a disk image that Ferrit can read, or a damaged one (tried " + kTypesTried +
         ")";
}

}  // namespace

bool OpenDiskImage(const std::string& path, const std::string& formatName, const std::string& pll,
                   InstalledDrive& drive, std::string& error) {
  PllSettings settings;
  if (!pll.empty() && !ParsePllSettings(pll, settings, error)) return false;
  struct stat info;
  ImageType type = ImageType::kUnknown;
  if (!TypeOfFile(path, info, type, error)) return false;
  // A KryoFlux stream set: its folder, or one of its track files.
  if (formatName.empty() && (S_ISDIR(info.st_mode) || S_ISREG(info.st_mode)) &&
      type == ImageType::kUnknown && IsKryoFluxSet(path)) {
    FluxDrive* fluxDrive = nullptr;
    if (!OpenKryoFluxDrive(path, fluxDrive, error)) return false;
    SetFluxDrivePll(*fluxDrive, settings);
    drive = {&kFluxDrive, fluxDrive};
    return true;
  }
  if (!formatName.empty() && IsFluxType(type)) {
    error = OwnLayoutText(path);
    return false;
  }
  bool flux = formatName.empty() && IsFluxType(type);
  if (!flux && S_ISREG(info.st_mode) &&
      static_cast<std::uint64_t>(info.st_size) > kMaxSectorImageBytes) {
    error = path + ": " + std::to_string(info.st_size) +
            " bytes is larger than any floppy disk image (at most " +
            MegabytesText(kMaxSectorImageBytes) + ")";
    return false;
  }
  if (flux) {
    FluxDrive* fluxDrive = nullptr;
    if (!OpenFluxDrive(path, fluxDrive, error)) return false;
    SetFluxDrivePll(*fluxDrive, settings);
    drive = {&kFluxDrive, fluxDrive};
    return true;
  }
  if (!pll.empty()) {
    error = NoFluxPllText(path);
    return false;
  }
  LibdskDrive* libdsk = nullptr;
  if (!OpenLibdskDrive(path, formatName, libdsk, error, type)) {
    error = UnreadableText(path, info, type, error);
    return false;
  }
  // --format names the layout of a raw image; one that records its sectors'
  // headers gives its own.
  DriveLayout layout;
  if (!formatName.empty() && S_ISREG(info.st_mode)) kLibdskDrive.layout(libdsk, 1, layout);
  if (layout.recordedIds) {
    CloseLibdskDrive(libdsk);
    error = OwnLayoutText(path);
    return false;
  }
  drive = {&kLibdskDrive, libdsk};
  return true;
}

void CloseDiskImage(const InstalledDrive& drive) {
  if (drive.operations == &kLibdskDrive) CloseLibdskDrive(static_cast<LibdskDrive*>(drive.self));
  if (drive.operations == &kFluxDrive) CloseFluxDrive(static_cast<FluxDrive*>(drive.self));
}

std::string NoFluxPllText(const std::string& path) {
  return path + ": --pll sets the flux decoder, and this image is not read from its flux";
}

std::string OwnLayoutText(const std::string& path) {
  return path + ": the image gives its own layout; --format names the layout of a raw image";
}

bool DiskImageReadsFolder(const std::string& path, std::string& folder) {
  struct stat info;
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    folder = path;
    return true;
  }
  std::size_t slash = path.rfind('/');
  unsigned cylinder = 0, head = 0;
  if (!IsKryoFluxTrackName(slash == std::string::npos ? path : path.substr(slash + 1), cylinder,
                           head)) {
    return false;
  }
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  return true;
}

bool DiskImageNeedsLibdsk(const std::string& path, const std::string& formatName) {
  struct stat info;
  ImageType type = ImageType::kUnknown;
  std::string error;
  if (!formatName.empty() || !TypeOfFile(path, info, type, error)) return true;
  if ((S_ISDIR(info.st_mode) || S_ISREG(info.st_mode)) && type == ImageType::kUnknown &&
      IsKryoFluxSet(path)) {
    return false;
  }
  return !IsFluxType(type);
}
