// Images that an independent generator wrote (fixtures/independent: SCP,
// HFE versions 1 and 3, FM, a KryoFlux stream set), checked against that
// generator's manifest: the files as it lists them, the sector map of a
// whole run (every track's IDs, sizes and states in recorded order), and
// each sector's data, read through the flux drive, by its checksum. Of the
// stream set also its blocks, sample clock and revolutions.
#include <gtest/gtest.h>

#include <cctype>
#include <nlohmann/json.hpp>
#include <string>

#include "ferrit/drives/disk_drive.h"
#include "ferrit/drives/flux/flux_drive.h"
#include "ferrit/drives/flux/image_source.h"
#include "ferrit/drives/flux/kryoflux_stream.h"
#include "tests/flux/flux_test_support.h"
#include "tests/support/sha256.h"
#include "tests/support/shell_command.h"
#include "tests/support/whole_file.h"

namespace {

using Json = nlohmann::json;

const std::string kFixtures = FERRIT_INDEPENDENT_FIXTURES;

// The manifest's entry of an image ("fx_kf/" for the stream set).
Json Entry(const std::string& file) {
  Json manifest = Json::parse(ReadFile(kFixtures + "/manifest.json"));
  for (const Json& image : manifest.at("images")) {
    if (image.at("file") == file) return image;
  }
  ADD_FAILURE() << file << " is not in the manifest";
  return Json::object();
}

bool IsSet(const std::string& file) {
  return file.back() == '/';
}

std::string PathOf(const std::string& file) {
  return kFixtures + "/" + (IsSet(file) ? file.substr(0, file.size() - 1) : file);
}

// The image installed as the drive, as the program opens it.
bool InstallImage(const std::string& file, std::string& error) {
  return IsSet(file) ? InstallKryoFluxFile(PathOf(file), error)
                     : InstallFluxFile(PathOf(file), error);
}

// The map's name of a state the manifest gives.
std::string MapState(const std::string& state) {
  if (state == "bad_data_crc") return "data-crc-error";
  if (state == "bad_id_crc") return "id-crc-error";
  if (state == "no_data") return "no-data";
  return state;
}

// "C.H.R.N/bytes:state" for each sector, in recorded order.
std::string ManifestSectors(const Json& track) {
  std::string out;
  for (const Json& s : track.at("sectors")) {
    out += std::to_string(s.at("c").get<int>()) + "." + std::to_string(s.at("h").get<int>()) + "." +
           std::to_string(s.at("r").get<int>()) + "." + std::to_string(s.at("n").get<int>()) + "/" +
           std::to_string(s.at("size").get<int>()) + ":" +
           MapState(s.at("state_in_image").get<std::string>()) + " ";
  }
  return out;
}

std::string MapSectors(const Json& track) {
  std::string out;
  for (const Json& s : track.at("sectors")) {
    out += std::to_string(s.at("cylinder").get<int>()) + "." +
           std::to_string(s.at("head").get<int>()) + "." +
           std::to_string(s.at("sector").get<int>()) + "." +
           std::to_string(s.at("sizeCode").get<int>()) + "/" +
           std::to_string(s.at("bytes").get<int>()) + ":" + s.at("state").get<std::string>() + " ";
  }
  return out;
}

class IndependentImage : public ::testing::TestWithParam<const char*> {
 protected:
  void TearDown() override { CloseInstalledFlux(); }
};

TEST_P(IndependentImage, IsTheFileTheManifestLists) {
  const std::string file = GetParam();
  const Json image = Entry(file);
  std::uint64_t size = 0;
  if (IsSet(file)) {
    for (const auto& [name, sha] : image.at("file_sha256").items()) {
      std::string bytes = ReadFile(PathOf(file) + "/" + name);
      EXPECT_EQ(Sha256Hex(bytes), sha) << name;
      size += bytes.size();
    }
  } else {
    std::string bytes = ReadFile(PathOf(file));
    EXPECT_EQ(Sha256Hex(bytes), image.at("sha256")) << file;
    size = bytes.size();
  }
  EXPECT_EQ(size, image.at("size").get<std::uint64_t>());
}

// A whole run of --map --json: each track the manifest lists has its
// sectors; no other track has any.
TEST_P(IndependentImage, MapsAsTheManifestSays) {
  const std::string file = GetParam();
  const Json image = Entry(file);
  std::string out = RunCommand("cd '" + kFixtures + "' && '" + FERRIT_BINARY + "' --map --json '" +
                               PathOf(file).substr(kFixtures.size() + 1) + "'; echo \"exit $?\"");
  std::size_t end = out.rfind("exit ");
  ASSERT_NE(end, std::string::npos) << out;
  EXPECT_EQ(out.substr(end), "exit 0\n");
  Json map = Json::parse(out.substr(0, end), nullptr, false);
  ASSERT_FALSE(map.is_discarded()) << out;
  std::size_t matched = 0;
  for (const Json& track : map.at("tracks")) {
    int cylinder = track.at("track"), head = track.at("head");
    const Json* expected = nullptr;
    for (const Json& t : image.at("tracks")) {
      if (t.at("cyl") == cylinder && t.at("head") == head) expected = &t;
    }
    EXPECT_EQ(track.at("status"), 0) << cylinder << "." << head;
    if (expected == nullptr) {
      EXPECT_EQ(MapSectors(track), "") << cylinder << "." << head;
      continue;
    }
    ++matched;
    EXPECT_EQ(MapSectors(track), ManifestSectors(*expected)) << "track " << cylinder << "." << head;
  }
  EXPECT_EQ(matched, image.at("tracks").size());
}

// Each sector with a good ID reads as its state says, with the data as
// written (a data CRC error's data too: only its CRC is wrong).
TEST_P(IndependentImage, ReadsEachSectorsDataAsWritten) {
  const std::string file = GetParam();
  const Json image = Entry(file);
  std::string error;
  ASSERT_TRUE(InstallImage(file, error)) << error;
  unsigned char buffer[kMaxSectorBytes];
  int read = 0;
  for (const Json& track : image.at("tracks")) {
    const std::uint8_t cylinder = track.at("cyl"), head = track.at("head");
    for (const Json& s : track.at("sectors")) {
      const std::string state = s.at("state_in_image");
      if (state == "bad_id_crc" || state == "no_data") continue;
      std::size_t bytes = 0;
      std::uint8_t status = InstalledDiskDrive().read(1, cylinder, head,
                                                      s.at("r").get<std::uint8_t>(), buffer, bytes);
      std::string where = std::to_string(cylinder) + "." + std::to_string(head) + " R" +
                          std::to_string(s.at("r").get<int>());
      EXPECT_EQ(status, state == "bad_data_crc" ? kStatusBadCrc : kStatusOk) << where;
      ASSERT_EQ(bytes, s.at("size").get<std::size_t>()) << where;
      EXPECT_EQ(Sha256Hex(std::string_view(reinterpret_cast<const char*>(buffer), bytes)),
                s.at("sha256"))
          << where;
      ++read;
    }
  }
  EXPECT_GT(read, 0);
}

// Each formatted track's figures: its encoding and data rate, its
// revolution time (the nominal rpm at the image's speed error) and, for
// captures, the revolutions they hold.
TEST_P(IndependentImage, GivesEachTracksFigures) {
  const std::string file = GetParam();
  const Json image = Entry(file);
  std::string error;
  ASSERT_TRUE(InstallImage(file, error)) << error;
  const std::string format = image.at("format");
  const bool capture = format == "scp" || format == "kryoflux";
  const double speed = image.contains("speed") ? image.at("speed").get<double>() : 0;
  for (const Json& track : image.at("tracks")) {
    if (!track.at("unformatted").is_null()) continue;
    const std::uint8_t cylinder = track.at("cyl"), head = track.at("head");
    TrackHeaders headers;
    ASSERT_EQ(InstalledDiskDrive().trackHeaders(1, cylinder, head, headers), kStatusOk);
    const TrackFacts& facts = headers.facts;
    const std::string where = std::to_string(cylinder) + "." + std::to_string(head);
    EXPECT_EQ(facts.encoding,
              track.at("encoding") == "MFM" ? TrackModulation::kMfm : TrackModulation::kFm)
        << where;
    EXPECT_EQ(facts.dataRateKbps, track.at("rate_kbps").get<int>()) << where;
    ASSERT_GT(facts.revolutionNanoseconds, 0u) << where;
    const double rpm = 6e10 / facts.revolutionNanoseconds;
    EXPECT_NEAR(rpm, track.at("rpm").get<double>() / (capture ? 1 + speed : 1), 0.3) << where;
    EXPECT_EQ(facts.revolutions, capture ? image.at("revolutions").get<int>() : 0) << where;
    EXPECT_FALSE(facts.cutShort) << where;
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, IndependentImage,
                         ::testing::Values("fx_dd.scp", "fx_9x512.hfe", "fx_9x512_v3.hfe",
                                           "fx_fm.hfe", "fx_5x1024.hfe", "fx_kf/"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           std::string name;
                           for (const char* c = param.param; *c != '\0'; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

// The stream set's blocks, counted by the reader, are the ones the
// generator wrote; every track holds the revolutions it captured.
TEST(IndependentStreamSet, HasTheBlocksSampleClockAndRevolutionsWritten) {
  const Json image = Entry("fx_kf/");
  KryoFluxStreamFacts sum;
  std::size_t indexes = 0;
  for (const auto& [name, sha] : image.at("file_sha256").items()) {
    std::string bytes = ReadFile(PathOf("fx_kf/") + "/" + name);
    FluxTrack flux;
    KryoFluxStreamFacts facts;
    std::string error;
    ASSERT_TRUE(ReadKryoFluxStream(
        MemorySource(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()), flux,
        facts, error))
        << name << ": " << error;
    EXPECT_EQ(flux.countedRevolutions, image.at("revolutions").get<std::size_t>()) << name;
    EXPECT_NEAR(facts.sampleClock, image.at("sck").get<double>(), 1e-3) << name;
    EXPECT_TRUE(facts.streamEnd && facts.endResult == 0) << name;
    sum.flux1 += facts.flux1;
    sum.flux2 += facts.flux2;
    sum.flux3 += facts.flux3;
    sum.overflows += facts.overflows;
    sum.nops += facts.nops;
    indexes += facts.indexTimes.size();
  }
  const Json& blocks = image.at("blocks");
  EXPECT_EQ(sum.flux1, blocks.at("flux1").get<std::size_t>());
  EXPECT_EQ(sum.flux2, blocks.at("flux2").get<std::size_t>());
  EXPECT_EQ(sum.flux3, blocks.at("flux3").get<std::size_t>());
  EXPECT_EQ(sum.overflows, blocks.at("ovl16").get<std::size_t>());
  EXPECT_EQ(sum.nops, blocks.at("nop").get<std::size_t>());
  EXPECT_EQ(indexes, blocks.at("index").get<std::size_t>());
}

}  // namespace
