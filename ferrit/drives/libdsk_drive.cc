#include "ferrit/drives/libdsk_drive.h"

#include <fcntl.h>
#include <libdsk.h>
#include <linux/fs.h>
#include <linux/major.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "ferrit/drives/boot_sector.h"
#include "ferrit/drives/disk_access.h"
#include "ferrit/drives/disk_drive.h"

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

constexpr int kMaxFormatId = 64;  // libdsk's format numbers are below this

// The drivers whose track-ID call lists a track's sector headers safely,
// empty tracks included: libdsk's block-store image drivers and the floppy
// controller's READ ID. Other drivers are read by their layout alone (their
// ID call, where they have one, divides by the sector count of the track).
constexpr std::string_view kTrackIdDrivers[] = {
    "imd", "edsk", "dsk", "tele", "copyqm", "ldbs", "jv3", "cfi", "floppy",
};
static_assert(sizeof(kTrackIdDrivers) / sizeof(kTrackIdDrivers[0]) == 9);

// The sector headers of the track listed last, so that the reads and
// verifies of one track ask libdsk for them once.
struct ListedTrack {
  bool valid = false;
  std::uint8_t track = 0;
  std::uint8_t head = 0;
  std::uint8_t status = kStatusOk;  // of the listing
  std::uint16_t count = 0;
  DSK_FORMAT ids[kMaxTrackHeaders];
};

}  // namespace

struct LibdskDrive {
  DSK_PDRIVER disk = nullptr;
  DSK_GEOMETRY geometry;
  bool isRealDrive = false;
  bool checkWholeAddress = false;  // raw images answer any address: hold it against the layout
  bool listsIds = false;           // the driver lists sector headers (kTrackIdDrivers)
  // The tracks and sides a DSK image's header says it holds (0: unknown);
  // libdsk's layout guesses 40 or 80 tracks for any.
  unsigned heldCylinders = 0, heldHeads = 0;
  ListedTrack listed;
  unsigned char scratch[kMaxSectorBytes];  // what verifies and state probes read into
};

namespace {

LibdskDrive& Own(void* self) {
  return *static_cast<LibdskDrive*>(self);
}

void NoReport(const char*) {}
void NoReportEnd() {}

bool AddressHeld(const LibdskDrive& drive, std::uint8_t unit, std::uint8_t track, std::uint8_t head,
                 std::uint8_t sector) {
  if (unit != 1) return false;
  if (head > 1) return false;  // a floppy has two sides at most
  if (!drive.checkWholeAddress) return true;
  const DSK_GEOMETRY& geometry = drive.geometry;
  return track < geometry.dg_cylinders && head < geometry.dg_heads &&
         sector >= geometry.dg_secbase && sector < geometry.dg_secbase + geometry.dg_sectors;
}

// A reset may mean another disk in a real drive: its tracks are listed anew.
void LibdskReset(void* self, std::uint8_t) {
  Own(self).listed.valid = false;
}

// Lists the sector headers of a track into the drive's listing, unless they
// are there. A track without headers (unformatted, or not in the image)
// lists none.
void ListTrack(LibdskDrive& drive, std::uint8_t track, std::uint8_t head) {
  ListedTrack& listed = drive.listed;
  if (listed.valid && listed.track == track && listed.head == head) return;
  listed.valid = true;
  listed.track = track;
  listed.head = head;
  listed.count = 0;
  dsk_psect_t count = 0;
  DSK_FORMAT* ids = nullptr;
  dsk_err_t error = dsk_ptrackids(drive.disk, &drive.geometry, track, head, &count, &ids);
  if (error == DSK_ERR_NOADDR || error == DSK_ERR_NODATA) error = DSK_ERR_OK;
  listed.status = StatusFromLibdskError(error, drive.isRealDrive);
  if (error == DSK_ERR_OK && ids != nullptr) {
    if (count > kMaxTrackHeaders) count = kMaxTrackHeaders;
    std::memcpy(listed.ids, ids, count * sizeof(DSK_FORMAT));
    listed.count = static_cast<std::uint16_t>(count);
  }
  if (ids != nullptr) dsk_free(ids);
}

// The recorded size of the sector that a read of (track, head, sector)
// finds: the first header with that address. False when none is listed.
bool ListedSize(const ListedTrack& listed, std::uint8_t track, std::uint8_t head,
                std::uint8_t sector, std::size_t& bytes) {
  for (std::uint16_t i = 0; i < listed.count; ++i) {
    const DSK_FORMAT& id = listed.ids[i];
    if (id.fmt_sector == sector && id.fmt_cylinder == track && id.fmt_head == head) {
      bytes = HeldSectorBytes(id.fmt_secsize);
      return true;
    }
  }
  return false;
}

// Reads one sector in its recorded size, which `bytes` receives (the
// layout's size where the track lists no such sector). An image lists the
// track first; a real drive, where listing costs revolutions, only after a
// read in the layout's size failed with a data error.
dsk_err_t SizedRead(LibdskDrive& drive, std::uint8_t track, std::uint8_t head, std::uint8_t sector,
                    unsigned char* buffer, std::size_t& bytes) {
  const ListedTrack& listed = drive.listed;
  bytes = HeldSectorBytes(drive.geometry.dg_secsize);
  bool known = false;
  if (drive.listsIds &&
      (!drive.isRealDrive || (listed.valid && listed.track == track && listed.head == head))) {
    ListTrack(drive, track, head);
    known = ListedSize(listed, track, head, sector, bytes);
  }
  DSK_GEOMETRY sized = drive.geometry;
  sized.dg_secsize = bytes;
  dsk_err_t error = dsk_pread(drive.disk, &sized, buffer, track, head, sector);
  if (error == DSK_ERR_DATAERR && drive.listsIds && !known) {
    ListTrack(drive, track, head);
    std::size_t recorded = bytes;
    if (ListedSize(listed, track, head, sector, recorded) && recorded != bytes) {
      bytes = recorded;
      sized.dg_secsize = bytes;
      error = dsk_pread(drive.disk, &sized, buffer, track, head, sector);
    }
  }
  return error;
}

std::uint8_t LibdskRead(void* self, std::uint8_t unit, std::uint8_t track, std::uint8_t head,
                        std::uint8_t sector, unsigned char* buffer, std::size_t& bytes) {
  LibdskDrive& drive = Own(self);
  bytes = HeldSectorBytes(drive.geometry.dg_secsize);
  if (!AddressHeld(drive, unit, track, head, sector)) return kStatusSectorNotFound;
  // A failing read may leave part of a sector behind, or nothing; the buffer
  // holds the largest sector, so what the drive did not touch stays.
  dsk_err_t error = SizedRead(drive, track, head, sector, buffer, bytes);
  return StatusFromLibdskError(error, drive.isRealDrive);
}

std::uint8_t LibdskVerify(void* self, std::uint8_t unit, std::uint8_t track, std::uint8_t head,
                          std::uint8_t sector) {
  LibdskDrive& drive = Own(self);
  if (!AddressHeld(drive, unit, track, head, sector)) return kStatusSectorNotFound;
  std::size_t bytes = 0;
  dsk_err_t error = SizedRead(drive, track, head, sector, drive.scratch, bytes);
  return StatusFromLibdskError(error, drive.isRealDrive);
}

void LibdskLayout(void* self, std::uint8_t, DriveLayout& out) {
  const LibdskDrive& drive = Own(self);
  const DSK_GEOMETRY& geometry = drive.geometry;
  out = DriveLayout{};
  out.recordedIds = drive.listsIds;
  out.cylinders = static_cast<std::uint16_t>(geometry.dg_cylinders);
  out.heads = static_cast<std::uint8_t>(geometry.dg_heads);
  out.sectors = static_cast<std::uint8_t>(geometry.dg_sectors);
  out.firstSector = static_cast<std::uint8_t>(geometry.dg_secbase);
  out.sectorBytes = static_cast<std::uint16_t>(HeldSectorBytes(geometry.dg_secsize));
}

// What a read of the sector behind `id` answers, whatever its cylinder and
// head say, as its state.
SectorState RecordedState(LibdskDrive& drive, std::uint8_t track, std::uint8_t head,
                          const DSK_FORMAT& id) {
  int deleted = 0;
  DSK_GEOMETRY sized = drive.geometry;
  sized.dg_secsize = HeldSectorBytes(id.fmt_secsize);
  dsk_err_t error = dsk_xread(drive.disk, &sized, drive.scratch, track, head, id.fmt_cylinder,
                              id.fmt_head, id.fmt_sector, sized.dg_secsize, &deleted);
  if (error == DSK_ERR_NOTIMPL && id.fmt_cylinder == track && id.fmt_head == head)
    error = dsk_pread(drive.disk, &sized, drive.scratch, track, head, id.fmt_sector);
  switch (error) {
    case DSK_ERR_OK:
    case DSK_ERR_NOTIMPL:
      return deleted != 0 ? SectorState::kDeleted : SectorState::kGood;
    case DSK_ERR_DATAERR:
      return SectorState::kDataCrcError;
    default:
      // An ID whose data cannot be found or read.
      return SectorState::kNoData;
  }
}

std::uint8_t LibdskTrackHeaders(void* self, std::uint8_t unit, std::uint8_t track,
                                std::uint8_t head, TrackHeaders& out) {
  LibdskDrive& drive = Own(self);
  out.facts = TrackFacts{};
  out.count = 0;
  if (!drive.listsIds) return kStatusBadCommand;
  if (unit != 1 || head > 1) return kStatusSectorNotFound;
  if (drive.heldCylinders > 0 && (track >= drive.heldCylinders || head >= drive.heldHeads)) {
    out.facts.inImage = false;
    return kStatusOk;
  }
  ListTrack(drive, track, head);
  const ListedTrack& listed = drive.listed;
  if (listed.status != kStatusOk) return listed.status;
  // The headers in the order the track answered them, each with the state
  // that reading its data gives.
  const std::uint16_t count = listed.count;
  for (std::uint16_t i = 0; i < count; ++i) {
    const DSK_FORMAT& id = listed.ids[i];
    SectorHeader& header = out.headers[i];
    header.cylinder = static_cast<std::uint8_t>(id.fmt_cylinder);
    header.head = static_cast<std::uint8_t>(id.fmt_head);
    header.sector = static_cast<std::uint8_t>(id.fmt_sector);
    header.sizeCode = SizeCodeOf(id.fmt_secsize);
    header.bytes = static_cast<std::uint16_t>(HeldSectorBytes(id.fmt_secsize));
    header.state = RecordedState(drive, track, head, id);
  }
  out.count = count;
  return kStatusOk;
}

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

// A raw image has no layout of its own: take the boot sector's when it
// describes exactly the file, else the standard one for the size. The boot
// sector is read here, not through libdsk's geometry probe, which trusts
// its fields.
bool RawImageGeometry(DSK_PDRIVER drive, std::uint64_t size, DSK_GEOMETRY& chosen) {
  DSK_GEOMETRY sectorsOf512;
  dg_stdformat(&sectorsOf512, FMT_720K, nullptr, nullptr);
  sectorsOf512.dg_sidedness = SIDES_ALT;
  sectorsOf512.dg_secbase = 1;
  sectorsOf512.dg_secsize = kSectorSize;
  RawGeometry found;
  BootSectorLayout boot;
  unsigned char bootSector[kSectorSize] = {};
  if (dsk_pread(drive, &sectorsOf512, bootSector, 0, 0, 1) == DSK_ERR_OK &&
      ReadBootSectorLayout(bootSector, kSectorSize, size, boot) &&
      boot.sectorBytes == kSectorSize) {
    found = {boot.cylinders, boot.heads, boot.sectors};
  } else if (!StandardRawGeometry(size, found)) {
    return false;
  }
  chosen = sectorsOf512;
  chosen.dg_cylinders = found.cylinders;
  chosen.dg_heads = found.heads;
  chosen.dg_sectors = found.sectors;
  return true;
}

// The tracks and sides in the Disk-Info block of a CPCEMU DSK or extended
// DSK file (bytes 30h and 31h); false, with the counts untouched, where the
// file does not start with one that gives both.
bool DskHeldTracks(const std::string& path, unsigned& cylinders, unsigned& heads) {
  unsigned char info[0x32];
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t got = pread(fd, info, sizeof(info), 0);
  close(fd);
  if (got != static_cast<ssize_t>(sizeof(info))) return false;
  if (std::memcmp(info, "MV - CPC", 8) != 0 && std::memcmp(info, "EXTENDED CPC DSK File", 21) != 0)
    return false;
  if (info[0x30] == 0 || info[0x31] == 0) return false;
  cylinders = info[0x30];
  heads = info[0x31];
  return true;
}

// The size of a block device, which stat() does not tell.
bool BlockDeviceBytes(const std::string& path, std::uint64_t& bytes, std::string& error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  std::uint64_t size = 0;
  bool known = ioctl(fd, BLKGETSIZE64, &size) == 0;
  if (!known) error = "cannot tell the size of " + path + ": " + std::strerror(errno);
  close(fd);
  if (known) bytes = size;
  return known;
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

bool OpenLibdskDrive(const std::string& path, const std::string& formatName, LibdskDrive*& out,
                     std::string& error, ImageType type) {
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
  // A drive on the floppy controller (/dev/fdN) goes to libdsk's floppy
  // driver; any other block device (a USB floppy drive, a loop device) is a
  // raw disk of the device's size.
  bool controllerDrive =
      S_ISCHR(info.st_mode) || (S_ISBLK(info.st_mode) && major(info.st_rdev) == FLOPPY_MAJOR);
  bool blockDevice = S_ISBLK(info.st_mode) && !controllerDrive;
  if (!controllerDrive && !blockDevice && !S_ISREG(info.st_mode)) {
    error = path + " is not a disk image";
    return false;
  }
  std::uint64_t imageBytes = static_cast<std::uint64_t>(info.st_size);
  if (blockDevice && !BlockDeviceBytes(path, imageBytes, error)) return false;
  if (!controllerDrive && imageBytes == 0) {
    error =
        path + (blockDevice ? " holds no disk (0 bytes)" : " is empty (0 bytes): no disk image");
    return false;
  }
  const char* driverChoice = nullptr;
  if (controllerDrive) driverChoice = "floppy";
  if (blockDevice) driverChoice = "raw";
  DSK_PDRIVER drive = nullptr;
  dsk_err_t opened = DSK_ERR_NOTME;
  // An ImageDisk file goes straight to libdsk's ImageDisk driver, which saves
  // trying each driver before it (none of which takes a file that starts so);
  // if that driver refuses the file, every driver is tried as for any file.
  if (driverChoice == nullptr && S_ISREG(info.st_mode) && type == ImageType::kImageDisk) {
    opened = dsk_open(&drive, path.c_str(), "imd", nullptr);
  }
  if (opened != DSK_ERR_OK) opened = dsk_open(&drive, path.c_str(), driverChoice, nullptr);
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
    haveGeometry = RawImageGeometry(drive, imageBytes, chosen);
    if (!haveGeometry) {
      error = path + ": " + std::to_string(imageBytes) +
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
  // A layout without a sector size, or with one larger than any controller
  // records, reads as one of 512-byte sectors. (Not held to the nearest size
  // as an answered sector's size is: a layout's size out of range is no size
  // at all, and the usual one stands in.)
  if (chosen.dg_secsize == 0 || chosen.dg_secsize > kMaxSectorBytes) {
    chosen.dg_secsize = kDefaultSectorBytes;
  }

  LibdskDrive* record = new LibdskDrive;
  record->disk = drive;
  record->geometry = chosen;
  record->isRealDrive = realDrive;
  record->checkWholeAddress = raw;
  for (std::string_view name : kTrackIdDrivers) {
    record->listsIds = record->listsIds || (!raw && driver == name);
  }
  if (driver == "dsk" || driver == "edsk") {
    DskHeldTracks(path, record->heldCylinders, record->heldHeads);
  }
  out = record;
  return true;
}

void CloseLibdskDrive(LibdskDrive* drive) {
  if (drive == nullptr) return;
  dsk_close(&drive->disk);
  delete drive;
}

const DiskDrive kLibdskDrive = {LibdskReset, LibdskRead, LibdskVerify, LibdskLayout,
                                LibdskTrackHeaders};
