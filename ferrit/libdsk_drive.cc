#include "ferrit/libdsk_drive.h"

#include <libdsk.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "ferrit/disk_access.h"
#include "ferrit/disk_drive.h"

namespace {

struct LibdskStatus {
  dsk_err_t error;
  std::uint8_t imageStatus;
  std::uint8_t driveStatus;
};

// libdsk's errors as BIOS statuses. An image records no address marks, so
// both kinds of missing sector are "no sector" there.
constexpr LibdskStatus kLibdskStatusTable[] = {
    {DSK_ERR_NODATA, kStatusSectorNotFound, kStatusSectorNotFound},
    {DSK_ERR_NOADDR, kStatusSectorNotFound, kStatusNoAddressMark},
    {DSK_ERR_DATAERR, kStatusBadCrc, kStatusBadCrc},
    {DSK_ERR_SEEKFAIL, kStatusSeekFailure, kStatusSeekFailure},
    {DSK_ERR_NOTRDY, kStatusTimeOut, kStatusTimeOut},
    {DSK_ERR_TIMEOUT, kStatusTimeOut, kStatusTimeOut},
    {DSK_ERR_CHANGED, kStatusDiskChanged, kStatusDiskChanged},
    {DSK_ERR_RDONLY, kStatusWriteProtected, kStatusWriteProtected},
    {DSK_ERR_OVERRUN, kStatusDmaOverrun, kStatusDmaOverrun},
    {DSK_ERR_CTRLR, kStatusControllerFailure, kStatusControllerFailure},
};
static_assert(sizeof(kLibdskStatusTable) / sizeof(kLibdskStatusTable[0]) == 10);

// Standard PC floppy sizes, as raw images, and their layouts.
struct StandardSize {
  std::uint64_t kilobytes;
  RawGeometry geometry;
};
constexpr StandardSize kStandardSizes[] = {
    {160, {40, 1, 8}},    // 5.25" single-sided, 8 sectors
    {180, {40, 1, 9}},    // 5.25" single-sided, 9 sectors
    {200, {40, 1, 10}},   // 5.25" single-sided, 10 sectors
    {320, {40, 2, 8}},    // 5.25" double-sided, 8 sectors
    {360, {40, 2, 9}},    // 5.25" double-sided, 9 sectors
    {400, {40, 2, 10}},   // 5.25" double-sided, 10 sectors
    {720, {80, 2, 9}},    // 3.5" DD
    {738, {82, 2, 9}},    // 3.5" DD, 82 tracks
    {800, {80, 2, 10}},   // 3.5" DD, 10 sectors
    {820, {82, 2, 10}},   // 3.5" DD, 82 tracks, 10 sectors
    {1200, {80, 2, 15}},  // 5.25" HD
    {1230, {82, 2, 15}},  // 5.25" HD, 82 tracks
    {1440, {80, 2, 18}},  // 3.5" HD
    {1476, {82, 2, 18}},  // 3.5" HD, 82 tracks
    {1600, {80, 2, 20}},  // 3.5" HD, 20 sectors
    {1640, {82, 2, 20}},  // 3.5" HD, 82 tracks, 20 sectors
    {1680, {80, 2, 21}},  // 3.5" HD, 21 sectors
    {1722, {82, 2, 21}},  // 3.5" HD, 82 tracks, 21 sectors
    {2880, {80, 2, 36}},  // 3.5" ED
};
static_assert(sizeof(kStandardSizes) / sizeof(kStandardSizes[0]) == 19);

constexpr std::size_t kScratchSize = 16384;  // the largest sector a controller knows
constexpr int kMaxFormatId = 64;             // libdsk's format numbers are below this

DSK_PDRIVER openedDrive = nullptr;
DSK_GEOMETRY geometry;
bool isRealDrive = false;
bool checkWholeAddress = false;  // raw images answer any address: hold it against the layout
unsigned char scratch[kScratchSize];

void NoReport(const char*) {}
void NoReportEnd() {}

bool AddressHeld(std::uint8_t unit, std::uint8_t track, std::uint8_t head, std::uint8_t sector) {
  if (unit != 1) return false;
  if (head > 1) return false;  // a floppy has two sides at most
  if (!checkWholeAddress) return true;
  return track < geometry.dg_cylinders && head < geometry.dg_heads &&
         sector >= geometry.dg_secbase && sector < geometry.dg_secbase + geometry.dg_sectors;
}

void LibdskReset(std::uint8_t) {}

std::uint8_t LibdskRead(std::uint8_t unit, std::uint8_t track, std::uint8_t head,
                        std::uint8_t sector, unsigned char* buffer, std::size_t& bytes) {
  bytes = geometry.dg_secsize;
  if (openedDrive == nullptr) return kStatusTimeOut;
  if (!AddressHeld(unit, track, head, sector)) return kStatusSectorNotFound;
  // A failing read may leave part of a sector behind, or nothing: start from
  // the buffer as it is so that what the drive did not touch stays.
  std::memcpy(scratch, buffer, geometry.dg_secsize);
  dsk_err_t error = dsk_pread(openedDrive, &geometry, scratch, track, head, sector);
  std::memcpy(buffer, scratch, geometry.dg_secsize);
  return StatusFromLibdskError(error, isRealDrive);
}

std::uint8_t LibdskVerify(std::uint8_t unit, std::uint8_t track, std::uint8_t head,
                          std::uint8_t sector) {
  if (openedDrive == nullptr) return kStatusTimeOut;
  if (!AddressHeld(unit, track, head, sector)) return kStatusSectorNotFound;
  dsk_err_t error = dsk_pread(openedDrive, &geometry, scratch, track, head, sector);
  return StatusFromLibdskError(error, isRealDrive);
}

void LibdskLayout(std::uint8_t, DriveLayout& out) {
  out = DriveLayout{};
  if (openedDrive == nullptr) return;
  out.recordedIds = false;
  out.cylinders = static_cast<std::uint16_t>(geometry.dg_cylinders);
  out.heads = static_cast<std::uint8_t>(geometry.dg_heads);
  out.sectors = static_cast<std::uint8_t>(geometry.dg_sectors);
  out.firstSector = static_cast<std::uint8_t>(geometry.dg_secbase);
  out.sectorBytes = static_cast<std::uint16_t>(geometry.dg_secsize);
}

std::uint8_t LibdskTrackHeaders(std::uint8_t, std::uint8_t, std::uint8_t, TrackHeaders& out) {
  out.count = 0;
  return openedDrive == nullptr ? kStatusTimeOut : kStatusBadCommand;
}

constexpr DiskDrive kLibdskDrive = {LibdskReset, LibdskRead, LibdskVerify, LibdskLayout,
                                    LibdskTrackHeaders};

bool FindFormat(const std::string& name, DSK_GEOMETRY& found) {
  for (int id = 0; id < kMaxFormatId; ++id) {
    DSK_GEOMETRY candidate;
    dsk_cchar_t formatName = nullptr;
    dsk_cchar_t description = nullptr;
    if (dg_stdformat(&candidate, static_cast<dsk_format_t>(id), &formatName, &description) !=
        DSK_ERR_OK)
      continue;
    if (formatName != nullptr && name == formatName) {
      found = candidate;
      return true;
    }
  }
  return false;
}

std::uint64_t GeometryBytes(const DSK_GEOMETRY& g) {
  return static_cast<std::uint64_t>(g.dg_cylinders) * g.dg_heads * g.dg_sectors * g.dg_secsize;
}

// A raw image has no layout of its own: take the boot sector's when it agrees
// with the file size, else the standard one for the size.
bool RawImageGeometry(DSK_PDRIVER drive, std::uint64_t size, DSK_GEOMETRY& chosen) {
  DSK_GEOMETRY fromBoot;
  std::memset(&fromBoot, 0, sizeof(fromBoot));
  if (dsk_getgeom(drive, &fromBoot) == DSK_ERR_OK && GeometryBytes(fromBoot) == size &&
      fromBoot.dg_secsize == kSectorSize) {
    chosen = fromBoot;
    return true;
  }
  RawGeometry standard;
  if (!StandardRawGeometry(size, standard)) return false;
  dg_stdformat(&chosen, FMT_720K, nullptr, nullptr);
  chosen.dg_sidedness = SIDES_ALT;
  chosen.dg_cylinders = standard.cylinders;
  chosen.dg_heads = standard.heads;
  chosen.dg_sectors = standard.sectors;
  chosen.dg_secbase = 1;
  chosen.dg_secsize = kSectorSize;
  return true;
}

std::string LibdskErrorText(dsk_err_t error) {
  const char* text = dsk_strerror(error);
  return text != nullptr ? text : "unknown error";
}

}  // namespace

std::uint8_t StatusFromLibdskError(int error, bool realDrive) {
  if (error == DSK_ERR_OK) return kStatusOk;
  for (const LibdskStatus& entry : kLibdskStatusTable) {
    if (entry.error == error) return realDrive ? entry.driveStatus : entry.imageStatus;
  }
  return kStatusUndefinedError;
}

bool StandardRawGeometry(std::uint64_t size, RawGeometry& found) {
  for (const StandardSize& entry : kStandardSizes) {
    if (entry.kilobytes * 1024 == size) {
      found = entry.geometry;
      return true;
    }
  }
  return false;
}

std::string LibdskFormatNames() {
  std::string names;
  for (int id = 0; id < kMaxFormatId; ++id) {
    DSK_GEOMETRY candidate;
    dsk_cchar_t formatName = nullptr;
    dsk_cchar_t description = nullptr;
    if (dg_stdformat(&candidate, static_cast<dsk_format_t>(id), &formatName, &description) !=
            DSK_ERR_OK ||
        formatName == nullptr)
      continue;
    if (!names.empty()) names += ' ';
    names += formatName;
  }
  return names;
}

bool OpenLibdskDrive(const std::string& path, const std::string& formatName, std::string& error) {
  dsk_reportfunc_set(NoReport, NoReportEnd);
  DSK_GEOMETRY named;
  if (!formatName.empty() && !FindFormat(formatName, named)) {
    error = "unknown format '" + formatName + "'; known formats: " + LibdskFormatNames();
    return false;
  }
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  bool device = S_ISBLK(info.st_mode) || S_ISCHR(info.st_mode);
  if (!device && !S_ISREG(info.st_mode)) {
    error = path + " is not a disk image";
    return false;
  }
  DSK_PDRIVER drive = nullptr;
  dsk_err_t opened = dsk_open(&drive, path.c_str(), device ? "floppy" : nullptr, nullptr);
  if (opened != DSK_ERR_OK) {
    error = "cannot open " + path + ": " + LibdskErrorText(opened);
    return false;
  }
  dsk_set_retry(drive, 1);
  const char* driverName = dsk_drvname(drive);
  std::string driver = driverName != nullptr ? driverName : "";
  bool realDrive = driver == "floppy";
  bool raw = driver == "raw";

  DSK_GEOMETRY chosen;
  std::memset(&chosen, 0, sizeof(chosen));
  bool haveGeometry = false;
  if (!formatName.empty()) {
    chosen = named;
    haveGeometry = true;
  } else if (raw) {
    haveGeometry = RawImageGeometry(drive, static_cast<std::uint64_t>(info.st_size), chosen);
    if (!haveGeometry) {
      error = path + ": " + std::to_string(info.st_size) +
              " bytes is the size of no floppy disk format; name one with --format";
    }
  } else {
    dsk_err_t probed = dsk_getgeom(drive, &chosen);
    haveGeometry = probed == DSK_ERR_OK;
    if (!haveGeometry && realDrive) {
      // An empty drive or an unreadable disk: reads will tell the status.
      dg_stdformat(&chosen, FMT_1440K, nullptr, nullptr);
      haveGeometry = true;
    }
    if (!haveGeometry) {
      error = path + ": cannot find the disk's layout (" + LibdskErrorText(probed) +
              "); name one with --format";
    }
  }
  if (!haveGeometry) {
    dsk_close(&drive);
    return false;
  }
  if (chosen.dg_secsize == 0 || chosen.dg_secsize > kScratchSize) chosen.dg_secsize = kSectorSize;

  CloseLibdskDrive();
  openedDrive = drive;
  geometry = chosen;
  isRealDrive = realDrive;
  checkWholeAddress = raw;
  InstallDiskDrive(kLibdskDrive);
  return true;
}

void OpenHostFloppyDrive() {
  std::string error;
  if (!OpenLibdskDrive("/dev/fd1", "", error)) InstallDiskDrive(kEmptyDrive);
}

void CloseLibdskDrive() {
  if (openedDrive != nullptr) dsk_close(&openedDrive);
  openedDrive = nullptr;
  InstallDiskDrive(kEmptyDrive);
}

RawGeometry OpenedGeometry() {
  return {geometry.dg_cylinders, geometry.dg_heads, geometry.dg_sectors};
}
