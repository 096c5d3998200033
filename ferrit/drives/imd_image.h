// ImageDisk (.IMD) files as plain records. The file is a text header ended
// by 1Ah, then one record per track: the mode (encoding and data rate), the
// physical cylinder and head, the sector count and size, the sector
// numbering map, the optional cylinder and head maps (flags 80h and 40h of
// the head byte), a table of 16-bit sizes where the size byte is FFh, and a
// data record per sector (types 0 to 8: unavailable, normal or compressed
// to one fill byte, each with or without a deleted-data mark and a data
// error). The reader takes the whole file in one pass and checks every
// count and length against it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class ImdEncoding : std::uint8_t { kFm, kMfm };

// The largest mode byte (5: MFM at 250 kbit/s) and size code (6: 8192 bytes).
inline constexpr std::uint8_t kImdLastMode = 5;
inline constexpr std::uint8_t kImdLastSizeCode = 6;
// The size byte that puts a table of sector sizes after the maps.
inline constexpr std::uint8_t kImdSizeTable = 0xFF;
// Head byte flags: a cylinder map, a head map follows the numbering map.
inline constexpr std::uint8_t kImdCylinderMapFlag = 0x80;
inline constexpr std::uint8_t kImdHeadMapFlag = 0x40;

// What a mode byte stands for: the encoding and the controller's data rate
// (500, 300 or 250 kbit/s, as the file names it for FM as for MFM).
struct ImdMode {
  ImdEncoding encoding = ImdEncoding::kMfm;
  std::uint16_t kbps = 0;
};

// The encoding and rate of `mode`; false for a mode above 5.
bool ImdModeOf(std::uint8_t mode, ImdMode& out);

// One sector as the track records it.
struct ImdSector {
  std::uint8_t cylinder = 0;  // C, R, H, N of its ID
  std::uint8_t head = 0;
  std::uint8_t sector = 0;
  std::uint8_t sizeCode = 0;
  std::uint16_t bytes = 0;  // the data's size (128 to 16384)
  bool hasData = true;      // false: record type 0, the data could not be read
  bool compressed = false;  // every byte of the data is `fill`
  bool deleted = false;     // the data lies behind a deleted-data mark
  bool dataError = false;   // the data was read with an error
  unsigned char fill = 0;
  std::size_t dataOffset = 0;  // where the data lies in ImdImage::data (not compressed)
};

struct ImdTrack {
  std::uint8_t mode = 0;  // 0 to 5
  ImdEncoding encoding = ImdEncoding::kMfm;
  std::uint16_t dataRateKbps = 0;
  std::uint8_t cylinder = 0;       // physical
  std::uint8_t head = 0;           // physical, 0 or 1
  std::vector<ImdSector> sectors;  // in recorded order
};

// Tracks are found by physical cylinder and head through `trackAt`.
inline constexpr std::size_t kImdTrackSlots = 256 * 2;

struct ImdImage {
  std::string header;            // the text before 1Ah ("IMD 1.18: date time", comment)
  std::vector<ImdTrack> tracks;  // in file order
  // The sectors' data, as far as not compressed (or the whole file, where
  // the image was read from a file it keeps).
  std::vector<unsigned char> data;
  // One past the highest physical cylinder and head that a track record has
  // (0 for a file without tracks).
  std::uint16_t cylinders = 0;
  std::uint8_t heads = 0;
  // Index + 1 in `tracks` of cylinder c, head h at 2 * c + h; 0 where the
  // file has no record of that track.
  std::array<std::uint16_t, kImdTrackSlots> trackAt{};
};

// True when the first bytes carry the signature "IMD ".
bool IsImdImage(const unsigned char* head, std::size_t size);

// Reads the file's `size` bytes into `image`. False with `error` naming
// what is wrong and at which offset; `image` is then unchanged. A track
// recorded twice, a mode, head, size code or record type out of range, a
// size outside 128 to 16384 and any record cut short by the end of the
// file fail.
bool ReadImdImage(const unsigned char* bytes, std::size_t size, ImdImage& image,
                  std::string& error);

// The same on a file that the image then keeps as its data, with each
// sector's data where the file holds it: nothing is copied. On failure the
// file is left as it was.
bool ReadImdImage(std::vector<unsigned char>&& file, ImdImage& image, std::string& error);

// The record of physical cylinder `cylinder`, head `head`; null where the
// file has none.
const ImdTrack* FindImdTrack(const ImdImage& image, std::uint8_t cylinder, std::uint8_t head);

// The record type (0 to 8) that gives the sector's marks and compression.
std::uint8_t ImdRecordType(const ImdSector& sector);

// The data of a sector that has some: `sector.bytes` bytes into `out`.
void CopyImdData(const ImdImage& image, const ImdSector& sector, unsigned char* out);
