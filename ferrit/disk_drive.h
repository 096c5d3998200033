// The drive behind the BIOS disk service: the three operations that disk
// access needs, each on one sector and each answering a BIOS status byte
// (0 for success). A back end fills a DiskDrive with its routines; the disk
// access layer calls whichever drive is installed.
#pragma once

#include <cstdint>

struct DiskDrive {
  // Resets the disk system for `unit`; nothing it does is reported.
  void (*reset)(std::uint8_t unit);
  // Reads one sector into the 512 bytes at `buffer`. On a failure the buffer
  // holds whatever the drive left there.
  std::uint8_t (*read)(std::uint8_t unit, std::uint8_t track, std::uint8_t head,
                       std::uint8_t sector, unsigned char* buffer);
  // Checks that the sector is there and reads back without error; transfers
  // nothing to the caller.
  std::uint8_t (*verify)(std::uint8_t unit, std::uint8_t track, std::uint8_t head,
                         std::uint8_t sector);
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

// Installs the drive that answers for every unit until the next call.
// Until one is installed, every operation answers 80h as an empty drive does.
void InstallDiskDrive(const DiskDrive& drive);

// The drive that answers 80h (time-out) to every read and verify.
extern const DiskDrive kEmptyDrive;
