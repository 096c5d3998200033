#include "ferrit/drives/imd_drive.h"

#include <utility>

namespace {

// The drive answers for BIOS unit 1, as the other back ends do.
constexpr std::uint8_t kUnit = 1;

const ImdDrive& Drive(const void* self) {
  return *static_cast<const ImdDrive*>(self);
}

// The status of a sector and, where the track has it, the sector.
std::uint8_t Find(const ImdDrive& drive, std::uint8_t unit, std::uint8_t track, std::uint8_t head,
                  std::uint8_t number, const ImdSector*& found) {
  found = nullptr;
  if (!drive.loaded) return kStatusTimeOut;
  if (unit != kUnit) return kStatusSectorNotFound;
  const ImdTrack* recorded = FindImdTrack(drive.image, track, head);
  if (recorded == nullptr) return kStatusSectorNotFound;
  for (const ImdSector& sector : recorded->sectors) {
    if (sector.sector != number) continue;
    found = &sector;
    if (!sector.hasData) return kStatusNoAddressMark;
    return sector.dataError ? kStatusBadCrc : kStatusOk;
  }
  return kStatusSectorNotFound;
}

// The size a sector that is not there is taken to have: that of the track's
// first sector, else of the first track's, else the usual one.
std::size_t SizeAsKnown(const ImdImage& image, std::uint8_t track, std::uint8_t head) {
  for (const ImdTrack* recorded : {FindImdTrack(image, track, head), FindImdTrack(image, 0, 0)}) {
    if (recorded != nullptr && !recorded->sectors.empty()) return recorded->sectors.front().bytes;
  }
  return kDefaultSectorBytes;
}

}  // namespace

SectorState ImdSectorState(const ImdSector& sector) {
  if (!sector.hasData) return SectorState::kNoData;
  if (sector.dataError) return SectorState::kDataCrcError;
  return sector.deleted ? SectorState::kDeleted : SectorState::kGood;
}

bool LoadImdDrive(const unsigned char* bytes, std::size_t size, const std::string& name,
                  ImdDrive& drive, std::string& error) {
  return LoadImdDrive(std::vector<unsigned char>(bytes, bytes + size), name, drive, error);
}

bool LoadImdDrive(std::vector<unsigned char>&& file, const std::string& name, ImdDrive& drive,
                  std::string& error) {
  ImdImage image;
  std::string reason;
  if (!ReadImdImage(std::move(file), image, reason)) {
    error = name + ": " + reason;
    return false;
  }
  drive.image = std::move(image);
  drive.loaded = true;
  return true;
}

void ImdReset(void*, std::uint8_t) {}

std::uint8_t ImdRead(void* self, std::uint8_t unit, std::uint8_t track, std::uint8_t head,
                     std::uint8_t sector, unsigned char* buffer, std::size_t& bytes) {
  const ImdDrive& drive = Drive(self);
  const ImdSector* found = nullptr;
  const std::uint8_t status = Find(drive, unit, track, head, sector, found);
  if (found != nullptr) {
    bytes = found->bytes;
    CopyImdData(drive.image, *found, buffer);
  } else {
    bytes = drive.loaded ? SizeAsKnown(drive.image, track, head) : kDefaultSectorBytes;
  }
  return status;
}

std::uint8_t ImdVerify(void* self, std::uint8_t unit, std::uint8_t track, std::uint8_t head,
                       std::uint8_t sector) {
  const ImdSector* found = nullptr;
  return Find(Drive(self), unit, track, head, sector, found);
}

void ImdLayout(void* self, std::uint8_t unit, DriveLayout& out) {
  const ImdDrive& drive = Drive(self);
  out = DriveLayout{};
  if (!drive.loaded || unit != kUnit) return;
  out.recordedIds = true;
  out.cylinders = drive.image.cylinders;
  out.heads = drive.image.heads;
  const ImdTrack* first = FindImdTrack(drive.image, 0, 0);
  if (first == nullptr) return;
  const ImdSector* lowest = nullptr;
  for (const ImdSector& sector : first->sectors) {
    if (lowest == nullptr || sector.sector < lowest->sector) lowest = &sector;
  }
  out.sectors = static_cast<std::uint8_t>(first->sectors.size());
  if (lowest != nullptr) {
    out.firstSector = lowest->sector;
    out.sectorBytes = lowest->bytes;
  }
}

std::uint8_t ImdTrackHeaders(void* self, std::uint8_t unit, std::uint8_t track, std::uint8_t head,
                             TrackHeaders& out) {
  const ImdDrive& drive = Drive(self);
  out.facts = TrackFacts{};
  out.count = 0;
  if (!drive.loaded) return kStatusTimeOut;
  if (unit != kUnit) return kStatusSectorNotFound;
  // A track the image does not hold lists no headers, and says so.
  const ImdTrack* recorded = FindImdTrack(drive.image, track, head);
  if (recorded == nullptr) {
    out.facts.inImage = false;
    return kStatusOk;
  }
  out.facts.encoding =
      recorded->encoding == ImdEncoding::kFm ? TrackModulation::kFm : TrackModulation::kMfm;
  out.facts.dataRateKbps = recorded->dataRateKbps;
  for (const ImdSector& sector : recorded->sectors) {
    if (out.count >= kMaxTrackHeaders) break;
    SectorHeader& header = out.headers[out.count++];
    header.cylinder = sector.cylinder;
    header.head = sector.head;
    header.sector = sector.sector;
    header.sizeCode = sector.sizeCode;
    header.bytes = sector.bytes;
    header.state = ImdSectorState(sector);
  }
  return kStatusOk;
}

bool ImdHoldsTrack(const ImdDrive& drive, std::uint8_t track, std::uint8_t head) {
  return drive.loaded && FindImdTrack(drive.image, track, head) != nullptr;
}

const DiskDrive kImdDrive = {ImdReset, ImdRead, ImdVerify, ImdLayout, ImdTrackHeaders};
