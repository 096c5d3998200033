// The drive behind the BIOS disk service: the operations that disk access
// and the sector map need, each on one sector or one track and each answering
// a BIOS status byte (0 for success). A back end fills a DiskDrive with its
// routines; the disk access layer calls whichever drive is installed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ferrit/drives/disk_facts.h"

// The most sector headers one track answers with.
inline constexpr std::size_t kMaxTrackHeaders = 255;

// What the drive knows of the disk before any sector is read.
struct DriveLayout {
  // The drive can list each track's recorded sector headers (an image with
  // sector headers, a real drive); false for a raw layout without IDs.
  bool recordedIds = false;
  // The layout the drive holds the disk to (for a raw layout, the only one;
  // elsewhere the first track's, as far as it is known; 0 where unknown).
  std::uint16_t cylinders = 0;
  std::uint8_t heads = 0;
  std::uint8_t sectors = 0;
  std::uint8_t firstSector = 0;
  std::uint16_t sectorBytes = 0;
};

// The state of one recorded sector.
enum class SectorState : std::uint8_t {
  kGood,          // ID and data read back without error
  kDataCrcError,  // the data field's CRC is wrong
  kIdCrcError,    // the ID field's CRC is wrong
  kNoData,        // an ID without a data field
  kDeleted,       // data behind a deleted-data mark
};

// One sector header as recorded on the track.
struct SectorHeader {
  std::uint8_t cylinder = 0;  // as recorded; may differ from the physical track
  std::uint8_t head = 0;      // as recorded; may differ from the physical head
  std::uint8_t sector = 0;
  std::uint8_t sizeCode = 0;  // N: the data holds 128 << N bytes
  std::uint16_t bytes = 0;    // the data size the drive answers reads with
  SectorState state = SectorState::kGood;
  // Good only after a repair of the data (flux images): misread bit cells
  // tried the other way, or the readings of several revolutions voted,
  // until the CRC held.
  bool repaired = false;
  // Flux captures: the revolution (1, 2, ...) the data was taken from; 0
  // where the drive does not tell.
  std::uint8_t revolution = 0;
};

// How a track was recorded, as far as the drive knows it.
enum class TrackModulation : std::uint8_t { kUnknown, kFm, kMfm };

// What a drive knows of one track besides its headers.
struct TrackFacts {
  TrackModulation encoding = TrackModulation::kUnknown;
  // False where the image holds no such track at all (not the same as an
  // unformatted track, which an image holds as empty).
  bool inImage = true;
  // Flux captures: the revolutions the track holds; 0 otherwise.
  std::uint8_t revolutions = 0;
  // The data rate in kbit/s; 0 where unknown.
  std::uint16_t dataRateKbps = 0;
  // Flux captures: the time of one revolution from index to index; 0 where
  // unknown.
  std::uint32_t revolutionNanoseconds = 0;
  // The image ends inside the track: what it holds of it was read.
  bool cutShort = false;
};

// The headers of one track in the order recorded, and what is known of the
// track.
struct TrackHeaders {
  TrackFacts facts;
  std::uint16_t count = 0;
  SectorHeader headers[kMaxTrackHeaders];
};

// A back end's operations. Each takes the back end's own record (`self`,
// whatever the back end opened), so that every drive owns its state.
struct DiskDrive {
  // Resets the disk system for `unit`; nothing it does is reported.
  void (*reset)(void* self, std::uint8_t unit);
  // Reads one sector into `buffer`, which has room for kMaxSectorBytes.
  // `bytes` receives the sector's recorded size (kMinSectorBytes to
  // kMaxSectorBytes); on a failure, the size of the sector asked for as far as
  // the drive knows it (else kDefaultSectorBytes), and the buffer holds
  // whatever the drive left there.
  std::uint8_t (*read)(void* self, std::uint8_t unit, std::uint8_t track, std::uint8_t head,
                       std::uint8_t sector, unsigned char* buffer, std::size_t& bytes);
  // Checks that the sector is there and reads back without error; transfers
  // nothing to the caller.
  std::uint8_t (*verify)(void* self, std::uint8_t unit, std::uint8_t track, std::uint8_t head,
                         std::uint8_t sector);
  // What the drive knows of the disk's layout.
  void (*layout)(void* self, std::uint8_t unit, DriveLayout& out);
  // Lists the sector headers of one track in recorded order. An empty or
  // unformatted track answers 0 with no headers; a drive without recorded
  // IDs answers kStatusBadCommand.
  std::uint8_t (*trackHeaders)(void* self, std::uint8_t unit, std::uint8_t track, std::uint8_t head,
                               TrackHeaders& out);
};

// A drive's operations with the record they work on: what installing a
// drive stores. Its calls pass the record on.
struct InstalledDrive {
  const DiskDrive* operations;
  void* self;

  void reset(std::uint8_t unit) const { operations->reset(self, unit); }
  std::uint8_t read(std::uint8_t unit, std::uint8_t track, std::uint8_t head, std::uint8_t sector,
                    unsigned char* buffer, std::size_t& bytes) const {
    return operations->read(self, unit, track, head, sector, buffer, bytes);
  }
  std::uint8_t verify(std::uint8_t unit, std::uint8_t track, std::uint8_t head,
                      std::uint8_t sector) const {
    return operations->verify(self, unit, track, head, sector);
  }
  void layout(std::uint8_t unit, DriveLayout& out) const { operations->layout(self, unit, out); }
  std::uint8_t trackHeaders(std::uint8_t unit, std::uint8_t track, std::uint8_t head,
                            TrackHeaders& out) const {
    return operations->trackHeaders(self, unit, track, head, out);
  }
};

// BIOS status bytes that the back ends answer with.
inline constexpr std::uint8_t kStatusOk = 0x00;
inline constexpr std::uint8_t kStatusBadCommand = 0x01;
inline constexpr std::uint8_t kStatusNoAddressMark = 0x02;
inline constexpr std::uint8_t kStatusWriteProtected = 0x03;
inline constexpr std::uint8_t kStatusSectorNotFound = 0x04;
inline constexpr std::uint8_t kStatusDiskChanged = 0x06;
inline constexpr std::uint8_t kStatusDmaOverrun = 0x08;
inline constexpr std::uint8_t kStatusBadCrc = 0x10;
inline constexpr std::uint8_t kStatusControllerFailure = 0x20;
inline constexpr std::uint8_t kStatusSeekFailure = 0x40;
inline constexpr std::uint8_t kStatusTimeOut = 0x80;
inline constexpr std::uint8_t kStatusUndefinedError = 0xBB;

// Installs the drive that answers for every unit until the next call: its
// operations and the record they work on, which stays the caller's to keep
// alive and destroy. Until one is installed, every operation answers 80h as
// an empty drive does.
void InstallDiskDrive(const DiskDrive& drive, void* self);

// Installs the empty drive.
void InstallEmptyDrive();

// The drive installed now (the disk worker serves requests through it).
const InstalledDrive& InstalledDiskDrive();

// The drive that answers 80h (time-out) to every read, verify and track; it
// keeps no state.
extern const DiskDrive kEmptyDrive;
