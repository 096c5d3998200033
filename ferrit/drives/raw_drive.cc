#include "ferrit/drives/raw_drive.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint8_t kUnit = 1;

const RawDrive& Own(const void* self) {
  return *static_cast<const RawDrive*>(self);
}

// The status of a sector and, when it is there, where its bytes start.
std::uint8_t Find(const RawDrive& drive, std::uint8_t unit, std::uint8_t track, std::uint8_t head,
                  std::uint8_t sector, const unsigned char*& at) {
  at = nullptr;
  std::uint64_t offset = 0;
  const RawLayout& layout = drive.choice.layout;
  if (unit != kUnit || !RawSectorOffset(layout, track, head, sector, offset) ||
      offset + layout.sectorBytes > drive.bytes.size()) {
    return kStatusSectorNotFound;
  }
  at = drive.bytes.data() + offset;
  return kStatusOk;
}

void RawReset(void*, std::uint8_t) {}

std::uint8_t RawRead(void* self, std::uint8_t unit, std::uint8_t track, std::uint8_t head,
                     std::uint8_t sector, unsigned char* buffer, std::size_t& bytes) {
  const RawDrive& drive = Own(self);
  const unsigned char* at = nullptr;
  const std::uint8_t status = Find(drive, unit, track, head, sector, at);
  bytes = HeldSectorBytes(drive.choice.layout.sectorBytes);
  if (at != nullptr)
    std::memcpy(buffer, at, std::min<std::size_t>(bytes, drive.choice.layout.sectorBytes));
  return status;
}

std::uint8_t RawVerify(void* self, std::uint8_t unit, std::uint8_t track, std::uint8_t head,
                       std::uint8_t sector) {
  const unsigned char* at = nullptr;
  return Find(Own(self), unit, track, head, sector, at);
}

void RawLayoutOf(void* self, std::uint8_t unit, DriveLayout& out) {
  const RawLayout& layout = Own(self).choice.layout;
  out = DriveLayout{};
  if (unit != kUnit) return;
  out.cylinders = layout.cylinders;
  out.heads = layout.heads;
  out.sectors = layout.sectors;
  out.firstSector = layout.firstSector;
  out.sectorBytes = layout.sectorBytes;
}

std::uint8_t RawTrackHeaders(void*, std::uint8_t, std::uint8_t, std::uint8_t, TrackHeaders& out) {
  out.facts = TrackFacts{};
  out.count = 0;
  return kStatusBadCommand;
}

}  // namespace

bool RawSectorOffset(const RawLayout& layout, std::uint8_t track, std::uint8_t head,
                     std::uint8_t sector, std::uint64_t& offset) {
  if (track >= layout.cylinders || head >= layout.heads || sector < layout.firstSector ||
      sector - layout.firstSector >= layout.sectors) {
    return false;
  }
  const std::uint64_t index =
      (std::uint64_t{track} * layout.heads + head) * layout.sectors + (sector - layout.firstSector);
  offset = index * layout.sectorBytes;
  return true;
}

const DiskDrive kRawDrive = {RawReset, RawRead, RawVerify, RawLayoutOf, RawTrackHeaders};
