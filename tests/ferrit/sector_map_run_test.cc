// Whole runs of `ferrit --map`: the map of ImageDisk, Extended DSK and raw
// images of standard and odd layouts, as text and as JSON, of a loop device,
// and the refusals.
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/ferrit/disk_image_maker.h"
#include "tests/ferrit/ferrit_run.h"
#include "tests/support/shell_command.h"
#include "tests/support/whole_file.h"

namespace {

class SectorMapRun : public FerritRun {};

// Six cylinders on two heads of nine 512-byte sectors, with what odd disks
// have: a CRC error and an ID without data, IDs that name another cylinder
// or head, sectors numbered from 0, a missing sector, an unformatted track,
// sectors of four sizes on one track.
std::vector<MadeTrack> OddTracks() {
  std::vector<MadeTrack> tracks = RegularTracks(6, 2, 9, 512);
  tracks[0].sectors[0].data = BootSector(6, 2, 9);
  tracks[0].sectors[7].state = MadeState::kDataCrcError;
  tracks[0].sectors[8].state = MadeState::kNoData;
  tracks[2].sectors[1].cylinder = 5;
  tracks[2].sectors[2].head = 1;
  for (MadeSector& s : tracks[4].sectors) --s.sector;
  tracks[6].sectors.erase(tracks[6].sectors.begin() + 3);
  tracks[7].sectors.clear();
  tracks[8].sectors = {GoodSector(4, 0, 1, 128), GoodSector(4, 0, 2, 1024),
                       GoodSector(4, 0, 3, 512), GoodSector(4, 0, 4, 8192)};
  return tracks;
}

// libdsk's map of the disk as an extended DSK: no encodings, and the map
// ends with the last track the file's header holds (libdsk's layout guesses
// more).
constexpr char kOddDskMap[] =
    "Disk: odd.dsk\n"
    "Detected: two sides, 7 sectors per track, 4 tracks\n"
    "Sector headers: in the order recorded; notes say what differs from a good sector\n"
    "track 0 head 0: 9 sectors of 512 bytes: 1 2 3 4 5 6 7 8 (data CRC error) 9 (no data)\n"
    "track 0 head 1: 9 sectors of 512 bytes: 1 2 3 4 5 6 7 8 9\n"
    "track 1 head 0: 9 sectors of 512 bytes: 1 2 (cylinder 5) 3 (head 1) 4 5 6 7 8 9\n"
    "track 1 head 1: 9 sectors of 512 bytes: 1 2 3 4 5 6 7 8 9\n"
    "track 2 head 0: 9 sectors of 512 bytes: 0 1 2 3 4 5 6 7 8\n"
    "track 2 head 1: 9 sectors of 512 bytes: 1 2 3 4 5 6 7 8 9\n"
    "track 3 head 0: 8 sectors of 512 bytes: 1 2 3 5 6 7 8 9\n"
    "track 3 head 1: no sectors\n"
    "track 4 head 0: 4 sectors: 1 (128 bytes) 2 (1024 bytes) 3 (512 bytes) 4 (8192 bytes)\n"
    "track 4 head 1: 9 sectors of 512 bytes: 1 2 3 4 5 6 7 8 9\n"
    "track 5 head 0: 9 sectors of 512 bytes: 1 2 3 4 5 6 7 8 9\n"
    "track 5 head 1: 9 sectors of 512 bytes: 1 2 3 4 5 6 7 8 9\n";

// Ferrit's own reader of the ImageDisk file: each track's encoding and
// rate, the empty track held by the image, and the map ends with the last
// track the image holds.
constexpr char kOddImdMap[] =
    "Disk: odd.imd\n"
    "Detected: two sides, 7 sectors per track, 4 tracks\n"
    "Sector headers: in the order recorded; notes say what differs from a good sector\n"
    "track 0 head 0: MFM 250 kbit/s, 9 sectors of 512 bytes: 1 2 3 4 5 6 7 8 (data CRC error) 9 "
    "(no data)\n"
    "track 0 head 1: MFM 250 kbit/s, 9 sectors of 512 bytes: 1 2 3 4 5 6 7 8 9\n"
    "track 1 head 0: MFM 250 kbit/s, 9 sectors of 512 bytes: 1 2 (cylinder 5) 3 (head 1) 4 5 6 7 8 "
    "9\n"
    "track 1 head 1: MFM 250 kbit/s, 9 sectors of 512 bytes: 1 2 3 4 5 6 7 8 9\n"
    "track 2 head 0: MFM 250 kbit/s, 9 sectors of 512 bytes: 0 1 2 3 4 5 6 7 8\n"
    "track 2 head 1: MFM 250 kbit/s, 9 sectors of 512 bytes: 1 2 3 4 5 6 7 8 9\n"
    "track 3 head 0: MFM 250 kbit/s, 8 sectors of 512 bytes: 1 2 3 5 6 7 8 9\n"
    "track 3 head 1: MFM 250 kbit/s, no sectors\n"
    "track 4 head 0: MFM 250 kbit/s, 4 sectors: 1 (128 bytes) 2 (1024 bytes) 3 (512 bytes) 4 "
    "(8192 bytes)\n"
    "track 4 head 1: MFM 250 kbit/s, 9 sectors of 512 bytes: 1 2 3 4 5 6 7 8 9\n"
    "track 5 head 0: MFM 250 kbit/s, 9 sectors of 512 bytes: 1 2 3 4 5 6 7 8 9\n"
    "track 5 head 1: MFM 250 kbit/s, 9 sectors of 512 bytes: 1 2 3 4 5 6 7 8 9\n";

TEST_F(SectorMapRun, ImageDiskOfAnOddLayout) {
  ASSERT_TRUE(WriteFile(dir / "odd.imd", ImdImage(OddTracks())));
  std::string out;
  EXPECT_EQ(RunToEnd({"--map", "odd.imd"}, out), 0);
  EXPECT_EQ(out, kOddImdMap);
  EXPECT_EQ(StderrText(), "");
}

TEST_F(SectorMapRun, ExtendedDskOfAnOddLayout) {
  ASSERT_TRUE(WriteFile(dir / "odd.dsk", EdskImage(OddTracks())));
  std::string out;
  EXPECT_EQ(RunToEnd({"--map", "odd.dsk"}, out), 0);
  EXPECT_EQ(out, kOddDskMap);
}

// Three cylinders on one head: the JSON form, every field.
TEST_F(SectorMapRun, JsonOfAnExtendedDsk) {
  std::vector<MadeTrack> tracks = RegularTracks(3, 1, 4, 512);
  tracks[0].sectors[0].data = BootSector(3, 1, 4);
  tracks[0].sectors[2].state = MadeState::kDataCrcError;
  for (MadeSector& s : tracks[1].sectors) --s.sector;
  tracks[1].sectors[2].cylinder = 9;
  tracks[2].sectors.erase(tracks[2].sectors.begin() + 2);
  tracks[2].sectors[2].state = MadeState::kNoData;
  ASSERT_TRUE(WriteFile(dir / "small \"one\".dsk", EdskImage(tracks)));
  std::string out;
  EXPECT_EQ(RunToEnd({"--map", "--json", "small \"one\".dsk"}, out), 0);
  // Sector 3 of track 0 stops the sector search; sector 2 of track 1 names
  // cylinder 9, which stops the track search.
  EXPECT_EQ(out, R"({
  "version": 2,
  "disk": "small \"one\".dsk",
  "detected": {"sides": 1, "sectorsPerTrack": 2, "tracks": 1},
  "layout": {"recordedIds": true, "cylinders": 3, "heads": 1, "sectors": 4, "firstSector": 1, "sectorBytes": 512},
  "layoutFound": null,
  "tracks": [
    {"track": 0, "head": 0, "status": 0, "inImage": true, "encoding": null, "dataRateKbps": null, "sectors": [{"position": 0, "cylinder": 0, "head": 0, "sector": 1, "sizeCode": 2, "bytes": 512, "state": "good", "status": "good", "crcError": false, "deleted": false, "noData": false, "idCrcError": false, "copy": 1}, {"position": 1, "cylinder": 0, "head": 0, "sector": 2, "sizeCode": 2, "bytes": 512, "state": "good", "status": "good", "crcError": false, "deleted": false, "noData": false, "idCrcError": false, "copy": 1}, {"position": 2, "cylinder": 0, "head": 0, "sector": 3, "sizeCode": 2, "bytes": 512, "state": "data-crc-error", "status": "data CRC error", "crcError": true, "deleted": false, "noData": false, "idCrcError": false, "copy": 1}, {"position": 3, "cylinder": 0, "head": 0, "sector": 4, "sizeCode": 2, "bytes": 512, "state": "good", "status": "good", "crcError": false, "deleted": false, "noData": false, "idCrcError": false, "copy": 1}]},
    {"track": 1, "head": 0, "status": 0, "inImage": true, "encoding": null, "dataRateKbps": null, "sectors": [{"position": 0, "cylinder": 1, "head": 0, "sector": 0, "sizeCode": 2, "bytes": 512, "state": "good", "status": "good", "crcError": false, "deleted": false, "noData": false, "idCrcError": false, "copy": 1}, {"position": 1, "cylinder": 1, "head": 0, "sector": 1, "sizeCode": 2, "bytes": 512, "state": "good", "status": "good", "crcError": false, "deleted": false, "noData": false, "idCrcError": false, "copy": 1}, {"position": 2, "cylinder": 9, "head": 0, "sector": 2, "sizeCode": 2, "bytes": 512, "state": "good", "status": "good", "crcError": false, "deleted": false, "noData": false, "idCrcError": false, "copy": 1}, {"position": 3, "cylinder": 1, "head": 0, "sector": 3, "sizeCode": 2, "bytes": 512, "state": "good", "status": "good", "crcError": false, "deleted": false, "noData": false, "idCrcError": false, "copy": 1}]},
    {"track": 2, "head": 0, "status": 0, "inImage": true, "encoding": null, "dataRateKbps": null, "sectors": [{"position": 0, "cylinder": 2, "head": 0, "sector": 1, "sizeCode": 2, "bytes": 512, "state": "good", "status": "good", "crcError": false, "deleted": false, "noData": false, "idCrcError": false, "copy": 1}, {"position": 1, "cylinder": 2, "head": 0, "sector": 2, "sizeCode": 2, "bytes": 512, "state": "good", "status": "good", "crcError": false, "deleted": false, "noData": false, "idCrcError": false, "copy": 1}, {"position": 2, "cylinder": 2, "head": 0, "sector": 4, "sizeCode": 2, "bytes": 512, "state": "no-data", "status": "no data", "crcError": false, "deleted": false, "noData": true, "idCrcError": false, "copy": 1}]}
  ]
}
)");
}

TEST_F(SectorMapRun, RawImagesGiveTheirLayout) {
  struct Case {
    std::vector<std::string> arguments;
    std::size_t bytes;
    const char* map;
  };
  const Case cases[] = {
      {{"--map", "disk.img"},
       737280,
       "Disk: disk.img\n"
       "Detected: two sides, 9 sectors per track, 80 tracks\n"
       "Layout found: pc720 (PC 3.5\" DD), MFM; found by the size alone (737280 bytes)\n"
       "Layout: 80 cylinders, 2 heads, 9 sectors of 512 bytes per track numbered from 1; no "
       "sector headers are recorded, every track has this layout\n"},
      {{"--map", "--format", "acorn800", "disk.img"},
       819200,
       "Disk: disk.img\n"
       "Detected: two sides, 4 sectors per track, 80 tracks\n"
       "Layout: 80 cylinders, 2 heads, 5 sectors of 1024 bytes per track numbered from 0; no "
       "sector headers are recorded, every track has this layout\n"},
      {{"--map", "--json", "--format", "trdos640", "disk.img"},
       655360,
       "{\n"
       "  \"version\": 2,\n"
       "  \"disk\": \"disk.img\",\n"
       "  \"detected\": {\"sides\": 2, \"sectorsPerTrack\": 16, \"tracks\": 80},\n"
       "  \"layout\": {\"recordedIds\": false, \"cylinders\": 80, \"heads\": 2, \"sectors\": 16, "
       "\"firstSector\": 1, \"sectorBytes\": 256},\n"
       "  \"layoutFound\": {\"name\": \"trdos640\", \"machines\": \"ZX Spectrum, TR-DOS\", "
       "\"encoding\": \"MFM\", \"foundBy\": \"--format trdos640\"},\n"
       "  \"tracks\": []\n"
       "}\n"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteFile(dir / "disk.img", std::string(c.bytes, '\xE5')));
    std::string out;
    EXPECT_EQ(RunToEnd(c.arguments, out), 0) << c.map;
    EXPECT_EQ(out, c.map);
  }
}

TEST_F(SectorMapRun, ALoopDeviceIsARawDisk) {
  if (geteuid() != 0) GTEST_SKIP() << "loop devices need root";
  ASSERT_TRUE(WriteFile(dir / "disk.img", std::string(1474560, '\xF6')));
  std::string device = RunCommand("losetup --find --show --read-only " + dir / "disk.img");
  while (!device.empty() && device.back() == '\n') device.pop_back();
  if (device.rfind("/dev/", 0) != 0) GTEST_SKIP() << "no loop device can be set up here";
  std::string out;
  int status = RunToEnd({"--map", device}, out);
  RunCommand("losetup --detach " + device);
  EXPECT_EQ(status, 0) << StderrText();
  EXPECT_EQ(out, "Disk: " + device +
                     "\n"
                     "Detected: two sides, 18 sectors per track, 80 tracks\n"
                     "Layout: 80 cylinders, 2 heads, 18 sectors of 512 bytes per track numbered "
                     "from 1; no sector headers are recorded, every track has this layout\n");
}

TEST_F(SectorMapRun, Refusals) {
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  ASSERT_TRUE(WriteFile(dir / "empty.img", ""));
  const Case cases[] = {
      {{"--map", "missing.img"}, "ferrit: cannot open missing.img: No such file or directory\n"},
      {{"--map", "empty.img"}, "ferrit: empty.img is empty (0 bytes): no disk image\n"},
      {{"empty.img"}, "ferrit: empty.img is empty (0 bytes): no disk image\n"},
      {{"--map"}, "ferrit: --map needs an image\n"},
      {{"--json", "empty.img"}, "ferrit: --json goes with --map or --histogram\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(RunToEnd(c.arguments, out), 2) << c.message;
    EXPECT_EQ(out, "");
    std::string refusal = StderrText();
    EXPECT_EQ(refusal.substr(0, std::string(c.message).size()), c.message);
  }
}

}  // namespace
