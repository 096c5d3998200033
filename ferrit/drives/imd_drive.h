// The drive for ImageDisk files, read in Ferrit's own process: a record
// that owns the parsed image, and the drive's operations over it, each
// taking the record as `self`. It answers as the flux drive does for the
// same recorded marks:
//   - the track and head select a track record; the sector number selects
//     the first sector on it with that number, whatever its cylinder and
//     head bytes say (a number recorded twice reads as its first copy);
//   - a sector that is not there answers 04h, with the size of the track's
//     first sector (else of the first track's first, else 512 bytes); one whose data could not be
//     read (record type 0) 02h; one read with a data error 10h, with the
//     data in the buffer; data behind a deleted-data mark reads as good
//     data, and the header list shows it as deleted (with a data error, as
//     a data CRC error);
//   - a track or head that the image does not hold answers 04h to reads
//     and verifies and lists no headers, as an unformatted track does; its
//     listing's facts say it is not in the image, and ImdHoldsTrack too;
//   - a track's listing carries its encoding and data rate.
// Without an image loaded every operation answers 80h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ferrit/drives/disk_drive.h"
#include "ferrit/drives/imd_image.h"

struct ImdDrive {
  bool loaded = false;
  ImdImage image;
};

// Reads the ImageDisk file's `size` bytes into `drive`, which keeps a copy.
// On failure `error` holds "`name`: what is wrong" and `drive` is unchanged.
bool LoadImdDrive(const unsigned char* bytes, std::size_t size, const std::string& name,
                  ImdDrive& drive, std::string& error);

// The same on a whole file, which the drive then keeps (nothing is copied).
bool LoadImdDrive(std::vector<unsigned char>&& file, const std::string& name, ImdDrive& drive,
                  std::string& error);

// The drive's operations, `self` an ImdDrive; the unit is 1 as for the
// other back ends. A reset changes nothing: an image reads the same each
// time.
void ImdReset(void* self, std::uint8_t unit);
std::uint8_t ImdRead(void* self, std::uint8_t unit, std::uint8_t track, std::uint8_t head,
                     std::uint8_t sector, unsigned char* buffer, std::size_t& bytes);
std::uint8_t ImdVerify(void* self, std::uint8_t unit, std::uint8_t track, std::uint8_t head,
                       std::uint8_t sector);
void ImdLayout(void* self, std::uint8_t unit, DriveLayout& out);
std::uint8_t ImdTrackHeaders(void* self, std::uint8_t unit, std::uint8_t track, std::uint8_t head,
                             TrackHeaders& out);

// The operations above as a drive; their record is an ImdDrive.
extern const DiskDrive kImdDrive;

// Whether the image has a record of the track (an empty one included).
bool ImdHoldsTrack(const ImdDrive& drive, std::uint8_t track, std::uint8_t head);

// The state a sector's marks give, as the header list shows it.
SectorState ImdSectorState(const ImdSector& sector);
