#include "ferrit/drives/imd_image.h"

#include <cstring>
#include <utility>

#include "ferrit/drives/byte_order.h"
#include "ferrit/drives/disk_facts.h"

namespace {

constexpr ImdMode kModes[] = {
    {ImdEncoding::kFm, 500},  {ImdEncoding::kFm, 300},  {ImdEncoding::kFm, 250},
    {ImdEncoding::kMfm, 500}, {ImdEncoding::kMfm, 300}, {ImdEncoding::kMfm, 250},
};
static_assert(sizeof(kModes) / sizeof(kModes[0]) == kImdLastMode + 1);

// What each sector record type says of its data.
struct RecordType {
  bool hasData;
  bool compressed;
  bool deleted;
  bool dataError;
};
constexpr RecordType kRecordTypes[] = {
    {false, false, false, false},  // 0: unavailable
    {true, false, false, false},   // 1: normal
    {true, true, false, false},    // 2: compressed
    {true, false, true, false},    // 3: deleted data
    {true, true, true, false},     // 4: deleted data, compressed
    {true, false, false, true},    // 5: data error
    {true, true, false, true},     // 6: data error, compressed
    {true, false, true, true},     // 7: deleted data with a data error
    {true, true, true, true},      // 8: deleted data with a data error, compressed
};
static_assert(sizeof(kRecordTypes) / sizeof(kRecordTypes[0]) == 9);

constexpr std::size_t kTrackHeaderBytes = 5;
constexpr std::uint8_t kHeadMask = 0x3F;

std::string At(std::size_t offset) {
  return " at offset " + std::to_string(offset);
}

std::string TrackName(const ImdTrack& track) {
  return "cylinder " + std::to_string(track.cylinder) + " head " + std::to_string(track.head);
}

// Reads the file front to back; `pos` never passes `size`.
struct Cursor {
  const unsigned char* bytes;
  std::size_t size;
  std::size_t pos;
  std::size_t Left() const { return size - pos; }
};

// The message for `what` at the cursor, which lacks bytes: built only on
// a failure, as a file of many small sectors asks this of each.
std::string CutShort(const Cursor& in, std::size_t wanted, const std::string& what) {
  return what + At(in.pos) + " cut short: " + std::to_string(wanted) + " bytes needed, " +
         std::to_string(in.Left()) + " left";
}

std::string SectorName(const ImdTrack& track, const ImdSector& sector) {
  return "the data of sector " + std::to_string(sector.sector) + " of " + TrackName(track);
}

// The fixed bytes of one track record up to its sector data: mode, the
// physical place, count and size, the maps and the size table.
bool ReadTrackHead(Cursor& in, const ImdImage& image, ImdTrack& track, std::string& error) {
  const std::size_t start = in.pos;
  if (in.Left() < kTrackHeaderBytes) {
    error = CutShort(in, kTrackHeaderBytes, "track record");
    return false;
  }
  const unsigned char* head = in.bytes + in.pos;
  const std::uint8_t mode = head[0];
  const std::uint8_t headByte = head[2];
  const std::uint8_t count = head[3];
  const std::uint8_t sizeByte = head[4];
  track.cylinder = head[1];
  track.head = headByte & kHeadMask;
  ImdMode meaning;
  if (!ImdModeOf(mode, meaning)) {
    error = "track record" + At(start) + ": mode " + std::to_string(mode) + " (0 to 5 expected)";
    return false;
  }
  track.mode = mode;
  track.encoding = meaning.encoding;
  track.dataRateKbps = meaning.kbps;
  if (track.head > 1) {
    error =
        "track record" + At(start) + ": head " + std::to_string(track.head) + " (0 or 1 expected)";
    return false;
  }
  if (sizeByte > kImdLastSizeCode && sizeByte != kImdSizeTable) {
    error = "track record" + At(start) + ": sector size code " + std::to_string(sizeByte) +
            " (0 to 6, or 255 for a table of sizes, expected)";
    return false;
  }
  if (image.trackAt[2u * track.cylinder + track.head] != 0) {
    error = "track record" + At(start) + ": " + TrackName(track) + " is recorded twice";
    return false;
  }
  in.pos += kTrackHeaderBytes;

  const bool cylinderMap = (headByte & kImdCylinderMapFlag) != 0;
  const bool headMap = (headByte & kImdHeadMapFlag) != 0;
  const bool sizeTable = sizeByte == kImdSizeTable;
  const std::size_t mapBytes = count * (1u + cylinderMap + headMap + 2u * sizeTable);
  if (in.Left() < mapBytes) {
    error = CutShort(in, mapBytes, "the maps of " + TrackName(track));
    return false;
  }
  const unsigned char* numbers = in.bytes + in.pos;
  const unsigned char* cylinders = numbers + count;
  const unsigned char* heads = cylinders + (cylinderMap ? count : 0);
  const unsigned char* sizes = heads + (headMap ? count : 0);
  track.sectors.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    ImdSector& sector = track.sectors[i];
    sector.sector = numbers[i];
    sector.cylinder = cylinderMap ? cylinders[i] : track.cylinder;
    sector.head = headMap ? heads[i] : track.head;
    unsigned bytes = static_cast<unsigned>(SectorBytesOfCode(sizeTable ? 0 : sizeByte));
    if (sizeTable) {
      bytes = LittleEndian16(sizes + 2 * i);
      if (bytes < kMinSectorBytes || bytes > kMaxSectorBytes) {
        error = "the size table of " + TrackName(track) + At(in.pos + (sizes - numbers) + 2 * i) +
                ": sector size " + std::to_string(bytes) + " (128 to 16384 expected)";
        return false;
      }
    }
    sector.bytes = static_cast<std::uint16_t>(bytes);
    sector.sizeCode = sizeTable ? SizeCodeOf(bytes) : sizeByte;
  }
  in.pos += mapBytes;
  return true;
}

// The data records of the track's sectors; uncompressed data is appended
// to `data`, or without it left where the file has it.
bool ReadSectorData(Cursor& in, ImdTrack& track, std::vector<unsigned char>* data,
                    std::string& error) {
  for (ImdSector& sector : track.sectors) {
    if (in.Left() < 1) {
      error = CutShort(in, 1, SectorName(track, sector));
      return false;
    }
    const std::uint8_t type = in.bytes[in.pos];
    if (type >= sizeof(kRecordTypes) / sizeof(kRecordTypes[0])) {
      error = SectorName(track, sector) + At(in.pos) + ": record type " + std::to_string(type) +
              " (0 to 8 expected)";
      return false;
    }
    ++in.pos;
    const RecordType& kind = kRecordTypes[type];
    sector.hasData = kind.hasData;
    sector.compressed = kind.compressed;
    sector.deleted = kind.deleted;
    sector.dataError = kind.dataError;
    if (!kind.hasData) continue;
    const std::size_t length = kind.compressed ? 1 : sector.bytes;
    if (in.Left() < length) {
      error = CutShort(in, length, SectorName(track, sector));
      return false;
    }
    if (kind.compressed) {
      sector.fill = in.bytes[in.pos];
    } else {
      sector.dataOffset = data != nullptr ? data->size() : in.pos;
      if (data != nullptr) data->insert(data->end(), in.bytes + in.pos, in.bytes + in.pos + length);
    }
    in.pos += length;
  }
  return true;
}

}  // namespace

bool ImdModeOf(std::uint8_t mode, ImdMode& out) {
  if (mode > kImdLastMode) return false;
  out = kModes[mode];
  return true;
}

bool IsImdImage(const unsigned char* head, std::size_t size) {
  return size >= 4 && std::memcmp(head, "IMD ", 4) == 0;
}

namespace {

// Reads the file into `read`; with `copyData` the sectors' data is copied
// into read.data, else its offsets are the file's.
bool ReadImage(const unsigned char* bytes, std::size_t size, bool copyData, ImdImage& read,
               std::string& error) {
  if (!IsImdImage(bytes, size)) {
    error = "not an ImageDisk file (no \"IMD \" signature)";
    return false;
  }
  const void* end = std::memchr(bytes, 0x1A, size);
  if (end == nullptr) {
    error = "the ImageDisk header is not ended by 1Ah";
    return false;
  }
  const std::size_t headerBytes =
      static_cast<std::size_t>(static_cast<const unsigned char*>(end) - bytes);
  read.header.assign(reinterpret_cast<const char*>(bytes), headerBytes);
  if (copyData) read.data.reserve(size);
  Cursor in{bytes, size, headerBytes + 1};
  while (in.Left() > 0) {
    ImdTrack track;
    if (!ReadTrackHead(in, read, track, error) ||
        !ReadSectorData(in, track, copyData ? &read.data : nullptr, error)) {
      return false;
    }
    if (track.cylinder + 1u > read.cylinders) {
      read.cylinders = static_cast<std::uint16_t>(track.cylinder + 1u);
    }
    if (track.head + 1u > read.heads) read.heads = static_cast<std::uint8_t>(track.head + 1u);
    read.tracks.push_back(std::move(track));
    const ImdTrack& kept = read.tracks.back();
    read.trackAt[2u * kept.cylinder + kept.head] = static_cast<std::uint16_t>(read.tracks.size());
  }
  return true;
}

}  // namespace

bool ReadImdImage(const unsigned char* bytes, std::size_t size, ImdImage& image,
                  std::string& error) {
  ImdImage read;
  if (!ReadImage(bytes, size, true, read, error)) return false;
  image = std::move(read);
  return true;
}

bool ReadImdImage(std::vector<unsigned char>&& file, ImdImage& image, std::string& error) {
  ImdImage read;
  if (!ReadImage(file.data(), file.size(), false, read, error)) return false;
  read.data = std::move(file);
  image = std::move(read);
  return true;
}

const ImdTrack* FindImdTrack(const ImdImage& image, std::uint8_t cylinder, std::uint8_t head) {
  if (head > 1) return nullptr;
  const std::uint16_t index = image.trackAt[2u * cylinder + head];
  return index == 0 ? nullptr : &image.tracks[index - 1u];
}

std::uint8_t ImdRecordType(const ImdSector& sector) {
  std::uint8_t type = 0;
  for (const RecordType& kind : kRecordTypes) {
    const bool same =
        kind.hasData == sector.hasData &&
        (!kind.hasData || (kind.compressed == sector.compressed && kind.deleted == sector.deleted &&
                           kind.dataError == sector.dataError));
    if (same) return type;
    ++type;
  }
  return 0;
}

void CopyImdData(const ImdImage& image, const ImdSector& sector, unsigned char* out) {
  if (!sector.hasData) return;
  if (sector.compressed) {
    std::memset(out, sector.fill, sector.bytes);
  } else {
    std::memcpy(out, image.data.data() + sector.dataOffset, sector.bytes);
  }
}
