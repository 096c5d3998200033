// The ImageDisk reader, its drive and writer, and the table of raw layouts
// under libFuzzer. Each input is read as an ImageDisk file: one that is
// refused must say why; one that is read is listed, read and verified as
// detection, the viewer and the sector map would, then written back, which
// must succeed and read again as the same records; the drive, which reads
// each sector where the file has it, must give the records of the reader
// that copies them out. The input is also taken
// as the first bytes of raw images of the sizes whose layouts are told
// apart by content, and of its own size; where a layout is found for its own
// size, the raw drive reads its corners and past them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ferrit/drives/disk_drive.h"
#include "ferrit/drives/imd_drive.h"
#include "ferrit/drives/imd_image.h"
#include "ferrit/drives/imd_writer.h"
#include "ferrit/drives/raw_drive.h"
#include "ferrit/drives/raw_layouts.h"

namespace {

void Require(bool held, const char* what) {
  if (held) return;
  std::fprintf(stderr, "imd_fuzz: %s\n", what);
  std::abort();
}

bool DriveStatus(std::uint8_t status) {
  return status == kStatusOk || status == kStatusNoAddressMark || status == kStatusSectorNotFound ||
         status == kStatusBadCrc;
}

void CheckDrive(ImdDrive& drive) {
  DriveLayout layout;
  ImdLayout(&drive, 1, layout);
  Require(layout.recordedIds, "recorded IDs");
  Require(layout.heads <= 2 && layout.cylinders <= 256, "layout");
  unsigned char buffer[kMaxSectorBytes];
  const unsigned cylinders = layout.cylinders < 4 ? layout.cylinders : 4;
  for (std::uint8_t track = 0; track <= cylinders; ++track) {
    for (std::uint8_t head = 0; head <= 2; ++head) {
      TrackHeaders headers;
      Require(ImdTrackHeaders(&drive, 1, track, head, headers) == kStatusOk, "track status");
      Require(headers.count <= kMaxTrackHeaders, "header count");
      Require(headers.count == 0 || ImdHoldsTrack(drive, track, head), "headers of no track");
      for (std::uint16_t i = 0; i < headers.count && i < 8; ++i) {
        std::size_t bytes = 0;
        const std::uint8_t status =
            ImdRead(&drive, 1, track, head, headers.headers[i].sector, buffer, bytes);
        Require(DriveStatus(status) && status != kStatusSectorNotFound, "read status");
        Require(bytes >= kMinSectorBytes && bytes <= kMaxSectorBytes, "read size");
      }
      Require(DriveStatus(ImdVerify(&drive, 1, track, head, 1)), "verify status");
    }
  }
}

bool SameRecords(const ImdImage& a, const ImdImage& b) {
  if (a.header != b.header || a.tracks.size() != b.tracks.size()) return false;
  unsigned char first[kMaxSectorBytes], second[kMaxSectorBytes];
  for (std::size_t t = 0; t < a.tracks.size(); ++t) {
    const ImdTrack& x = a.tracks[t];
    const ImdTrack& y = b.tracks[t];
    if (x.mode != y.mode || x.cylinder != y.cylinder || x.head != y.head ||
        x.sectors.size() != y.sectors.size()) {
      return false;
    }
    for (std::size_t s = 0; s < x.sectors.size(); ++s) {
      const ImdSector& p = x.sectors[s];
      const ImdSector& q = y.sectors[s];
      if (p.cylinder != q.cylinder || p.head != q.head || p.sector != q.sector ||
          p.sizeCode != q.sizeCode || p.bytes != q.bytes || p.hasData != q.hasData ||
          p.deleted != q.deleted || p.dataError != q.dataError) {
        return false;
      }
      if (!p.hasData) continue;
      CopyImdData(a, p, first);
      CopyImdData(b, q, second);
      for (std::size_t i = 0; i < p.bytes; ++i) {
        if (first[i] != second[i]) return false;
      }
    }
  }
  return true;
}

// Reads at each corner of the layout and one step past it: inside the
// file a read is good with the layout's size, outside it 04h.
void CheckRawDrive(const std::uint8_t* data, std::size_t size, const RawLayoutChoice& choice) {
  RawDrive raw;
  raw.bytes.assign(data, data + size);
  raw.choice = choice;
  const RawLayout& layout = choice.layout;
  static unsigned char buffer[kMaxSectorBytes];
  for (unsigned track : {0u, layout.cylinders - 1u, unsigned{layout.cylinders}}) {
    for (unsigned head : {0u, layout.heads - 1u, unsigned{layout.heads}}) {
      for (unsigned sector :
           {unsigned{layout.firstSector}, layout.firstSector + layout.sectors - 1u,
            layout.firstSector + unsigned{layout.sectors}}) {
        std::size_t bytes = 0;
        const std::uint8_t status = kRawDrive.read(
            &raw, 1, static_cast<std::uint8_t>(track), static_cast<std::uint8_t>(head),
            static_cast<std::uint8_t>(sector), buffer, bytes);
        const bool inside = track < layout.cylinders && head < layout.heads &&
                            sector < layout.firstSector + unsigned{layout.sectors};
        Require(status == (inside ? kStatusOk : kStatusSectorNotFound), "raw read status");
        Require(bytes == layout.sectorBytes, "raw read size");
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ImdDrive drive;
  std::string error;
  // The drive keeps the file and reads each sector where it lies: it must
  // give what the reader that copies the sectors' data out gives.
  ImdImage copied;
  std::string copyError;
  const bool copiedRead = ReadImdImage(data, size, copied, copyError);
  if (LoadImdDrive(data, size, "fuzz", drive, error)) {
    Require(copiedRead && SameRecords(drive.image, copied), "the copying reader reads otherwise");
    CheckDrive(drive);
    std::string written;
    Require(WriteImdImage(drive.image, written, error), "a file read cannot be written");
    ImdImage again;
    Require(ReadImdImage(reinterpret_cast<const unsigned char*>(written.data()), written.size(),
                         again, error),
            "a written file cannot be read");
    Require(SameRecords(drive.image, again), "the written file reads otherwise");
  } else {
    Require(error.rfind("fuzz: ", 0) == 0 && error.size() > 6, "refused without a message");
    Require(!drive.loaded, "loaded after a refusal");
    Require(!copiedRead && "fuzz: " + copyError == error, "the copying reader refuses otherwise");
  }

  for (std::uint64_t imageBytes :
       {std::uint64_t{819200}, std::uint64_t{655360}, std::uint64_t{size}}) {
    RawLayoutChoice choice;
    if (ChooseRawLayout(data, size, imageBytes, choice)) {
      Require(RawLayoutBytes(choice.layout) == imageBytes, "a layout of another size");
      Require(!choice.foundBy.empty(), "a layout found by nothing");
      if (imageBytes == size) CheckRawDrive(data, size, choice);
    }
  }
  return 0;
}
