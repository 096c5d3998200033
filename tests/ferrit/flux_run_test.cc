// Whole runs on the sample flux disk as an SCP flux image, as a KryoFlux
// stream set and as HFE bitstream images (versions 1 and 3): detection, the KOI-8 text of track 0
// and its copy, the CRC error page, a sector that reads good only in the
// second revolution, and the sector map as text and as JSON.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "tests/ferrit/ferrit_run.h"
#include "tests/support/shell_command.h"
#include "tests/support/text_conversion.h"
#include "tests/support/whole_file.h"

namespace {

// The text make_sample_flux writes on track 0, side 0, in KOI-8, each line
// ended by CR LF, then blanks to the end of sector 2.
const char* const kSampleText[] = {
    "Образец флюкс-образа для программы Ferrit.",
    "",
    "Этот образ снят так, как его читает контроллер потока: каждая дорожка",
    "записана как последовательность магнитных переходов, по два оборота",
    "диска. Формат обычный: MFM, две стороны, девять секторов по 512 байт,",
    "но дорожек всего три. Текст хранится в кодировке КОИ-8.",
    "",
    "На дорожке 1 (сторона 0) сектор 3 записан с ошибкой контрольной суммы,",
    "а сектор 5 читается плохо в первом обороте и хорошо во втором. На",
    "дорожке 2 (сторона 0) нет сектора 5; на стороне 1 у сектора 4 нет поля",
    "данных, а сектор 6 помечен как удаленный.",
    "",
    "Съешь же еще этих мягких французских булок да выпей чаю.",
};

constexpr std::size_t kSectorBytes = 512;
constexpr char kPagePrompt[] = "Следующий левая кнопка мыши, выход - правая";

std::string Convert(const char* from, const char* to, const std::string& text) {
  std::string out;
  EXPECT_TRUE(ConvertText(from, to, text, out)) << text;
  return out;
}

// Sectors 1 and 2 of track 0, side 0, as recorded.
std::string RawTextSectors() {
  std::string raw;
  for (const char* line : kSampleText) raw += Convert("UTF-8", "KOI8-R", line) + "\r\n";
  raw.resize(2 * kSectorBytes, ' ');
  return raw;
}

// Any other sector: a line naming its place, repeated.
std::string RawPlaceSector(int track, int head, int sector) {
  std::string line =
      Convert("UTF-8", "KOI8-R",
              "Дорожка " + std::to_string(track) + ", сторона " + std::to_string(head) +
                  ", сектор " + std::to_string(sector) + ". ");
  std::string raw;
  while (raw.size() < kSectorBytes) raw += line;
  raw.resize(kSectorBytes);
  return raw;
}

// What Ferrit shows and copies: KOI-8 letters recoded to CP866 (by iconv),
// 33..191 and CR, LF as they are, other bytes as blanks.
std::string ExpectedPage(const std::string& raw) {
  std::string page;
  for (char c : raw) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b >= 192)
      page += Convert("KOI8-R", "CP866", std::string(1, c));
    else if (b > 32 || b == 13 || b == 10)
      page += c;
    else
      page += ' ';
  }
  return page;
}

std::string WithoutTrailingBlanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

struct ImageKind {
  const char* name;
  const char* makerKind;  // make_sample_flux's argument; null: the shipped sample
  const char* file;
  // What the map tells of each track of the sample: its revolution time,
  // and for a capture its revolutions (a sector may then come from the
  // second).
  const char* figures;
  bool capture;
};

void PrintTo(const ImageKind& kind, std::ostream* out) {
  *out << kind.name;
}

const ImageKind kKinds[] = {
    {"Scp", nullptr, "sample.scp", " (303.0 rpm, 2 revolutions)", true},
    {"KryoFlux", "kryoflux", "sample-kryoflux", " (303.0 rpm, 2 revolutions)", true},
    {"HfeV1", "hfe", "sample.hfe", " (300.0 rpm)", false},
    {"HfeV3", "hfe3", "sample-v3.hfe", " (300.0 rpm)", false},
};

class FluxRun : public FerritRun, public ::testing::WithParamInterface<ImageKind> {
 protected:
  // The image of this kind in the run's directory, under its file name.
  void SetUp() override {
    const ImageKind& kind = GetParam();
    std::string path = dir / kind.file;
    if (kind.makerKind == nullptr) {
      ASSERT_TRUE(WriteFile(path, ReadFile(FERRIT_SAMPLE_FLUX)));
    } else {
      RunCommand(std::string(FERRIT_SAMPLE_FLUX_MAKER) + " " + kind.makerKind + " '" + path + "'");
    }
    // A stream set is a folder of track files.
    bool set = kind.makerKind != nullptr && std::string(kind.makerKind) == "kryoflux";
    ASSERT_GT(ReadFile(set ? path + "/track00.0.raw" : path).size(), 10000u) << kind.file;
  }

  // Waits for a page's end: the prompt on a row of its own (a page after a
  // click starts on the row of the last one's prompt).
  bool WaitForPageEnd() {
    return term.WaitUntil([&] {
      for (int row = kWindowTopRow; row < kScreenRows; ++row) {
        if (WithoutTrailingBlanks(term.RowText(row)) == kPagePrompt) return true;
      }
      return false;
    });
  }

  // The window's rows from `firstRow` (1-based) on hold the lines of `utf8`
  // (CR LF between lines), each padded with blanks.
  void ExpectLinesFrom(int firstRow, const std::string& utf8) {
    int row = firstRow;
    for (std::size_t start = 0; start <= utf8.size(); ++row) {
      std::size_t end = utf8.find("\r\n", start);
      if (end == std::string::npos) end = utf8.size();
      EXPECT_EQ(WithoutTrailingBlanks(term.RowText(kWindowTopRow + row - 1)),
                WithoutTrailingBlanks(utf8.substr(start, end - start)))
          << "row " << row << "\n"
          << term.ScreenText();
      start = end + 2;
    }
  }
};

TEST_P(FluxRun, DetectionTextPagesCrcErrorAndTheCopy) {
  StartAtCopyQuestion({GetParam().file});
  Answer(true);
  ASSERT_TRUE(term.WaitForText("Имя файла для вывода ?")) << term.ScreenText();
  term.SendText("copy.txt\r");
  ASSERT_TRUE(term.WaitForText("Дорожек на диске 3")) << term.ScreenText();
  // The findings in their order, each on a row of its own.
  const char* const findings[] = {
      " ... Анализ поверхности диска ...",
      "Двухсторонний диск",
      " ... Поиск секторов ...",
      "Секторов на дорожку 9",
      " ... Поиск дорожек ...",
      "Дорожек на диске 3",
  };
  int findingRow = -1;
  for (const char* finding : findings) {
    int row = findingRow + 1;
    while (row < kScreenRows && WithoutTrailingBlanks(term.RowText(row)) != finding) ++row;
    EXPECT_LT(row, kScreenRows) << finding << "\n" << term.ScreenText();
    findingRow = row;
  }

  // Sector 1 of track 0: the header, then the text line by line, recoded;
  // the sector ends inside a line, which the prompt follows on the next row.
  std::string text = RawTextSectors();
  TypeNumbers("1 0 0");
  ASSERT_TRUE(WaitForPageEnd()) << term.ScreenText();
  EXPECT_EQ(WithoutTrailingBlanks(term.RowText(kWindowTopRow)), "Сектор  1 Дорожка   0 Головка  0");
  ExpectLinesFrom(2, Convert("CP866", "UTF-8", ExpectedPage(text.substr(0, kSectorBytes))) +
                         "\r\n" + kPagePrompt);

  // Sector 2 follows on a left click: the end of the text.
  Click(1, kIdleColumn, kIdleRow);
  ASSERT_TRUE(term.WaitForText("Сектор  2 Дорожка   0 Головка  0")) << term.ScreenText();
  ASSERT_TRUE(WaitForPageEnd()) << term.ScreenText();
  EXPECT_TRUE(ScreenHas("данных, а сектор 6 помечен как удаленный.")) << term.ScreenText();
  EXPECT_TRUE(ScreenHas("Съешь же еще этих мягких французских булок да выпей чаю."))
      << term.ScreenText();

  // The CRC error: "Да" reads again and fails again; "Нет" shows the data
  // as read, under the header of the sector asked for.
  Click(2, kIdleColumn, kIdleRow);
  ASSERT_NO_FATAL_FAILURE(AnswerWhenAsked("Читать с нового сектора ?", true));
  TypeNumbers("3 0 1");
  ASSERT_TRUE(term.WaitForText("Плохие CRC/ECC")) << term.ScreenText();
  ASSERT_NO_FATAL_FAILURE(AnswerWhenAsked("Повторить чтение ?", true));
  ASSERT_NO_FATAL_FAILURE(AnswerWhenAsked("Повторить чтение ?", false));
  ASSERT_TRUE(WaitForPageEnd()) << term.ScreenText();
  EXPECT_EQ(WithoutTrailingBlanks(term.RowText(kWindowTopRow)), "Сектор  3 Дорожка   1 Головка  0");
  EXPECT_TRUE(ScreenHas("Дорожка 1, сторона 0, сектор 3. Дорожка 1")) << term.ScreenText();

  // Sectors 4 and 5 on left clicks, without a question: sector 5, bad in the
  // flux image's first revolution, reads good from its second.
  Click(1, kIdleColumn, kIdleRow);
  ASSERT_TRUE(term.WaitForText("Сектор  4 Дорожка   1 Головка  0")) << term.ScreenText();
  ASSERT_TRUE(WaitForPageEnd()) << term.ScreenText();
  Click(1, kIdleColumn, kIdleRow);
  ASSERT_TRUE(term.WaitForText("Сектор  5 Дорожка   1 Головка  0")) << term.ScreenText();
  ASSERT_TRUE(WaitForPageEnd()) << term.ScreenText();
  EXPECT_TRUE(ScreenHas("Дорожка 1, сторона 0, сектор 5.")) << term.ScreenText();
  EXPECT_FALSE(ScreenHas("Повторить чтение ?")) << term.ScreenText();
  ASSERT_NO_FATAL_FAILURE(EndRun());
  ExpectTerminalRestored();

  // The copy: the five pages shown, page after page.
  const std::string pages[] = {
      ExpectedPage(text.substr(0, kSectorBytes)), ExpectedPage(text.substr(kSectorBytes)),
      ExpectedPage(RawPlaceSector(1, 0, 3)),      ExpectedPage(RawPlaceSector(1, 0, 4)),
      ExpectedPage(RawPlaceSector(1, 0, 5)),
  };
  std::string copy = ReadFile(dir / "copy.txt");
  ASSERT_EQ(copy.size(), std::size(pages) * kSectorBytes);
  for (std::size_t i = 0; i < std::size(pages); ++i) {
    EXPECT_EQ(copy.substr(i * kSectorBytes, kSectorBytes), pages[i]) << "page " << i + 1;
  }
  EXPECT_EQ(StderrText(), "");
}

// The sample's sector headers: a CRC error on track 1, side 0 (where a
// capture's sector 5 reads good only in its second revolution); on track
// 2, side 0 lacks sector 5 and side 1 has an ID without data and deleted
// data. The map ends with track 2, the last track the image holds.
std::string SampleMapBody(const ImageKind& kind) {
  const std::string f = std::string(kind.figures) + ": MFM 250 kbit/s, ";
  return "Detected: two sides, 9 sectors per track, 3 tracks\n"
         "Sector headers: in the order recorded; notes say what differs from a good sector\n"
         "track 0 head 0" +
         f + "9 sectors of 512 bytes: 1 2 3 4 5 6 7 8 9\n" + "track 0 head 1" + f +
         "9 sectors of 512 bytes: 1 2 3 4 5 6 7 8 9\n" + "track 1 head 0" + f +
         "9 sectors of 512 bytes: 1 2 3 (data CRC error) 4 5" +
         (kind.capture ? " (revolution 2)" : "") + " 6 7 8 9\n" + "track 1 head 1" + f +
         "9 sectors of 512 bytes: 1 2 3 4 5 6 7 8 9\n" + "track 2 head 0" + f +
         "8 sectors of 512 bytes: 1 2 3 4 6 7 8 9\n" + "track 2 head 1" + f +
         "9 sectors of 512 bytes: 1 2 3 4 (no data) 5 6 (deleted data) 7 8 9\n";
}

// The same headers in the JSON form.
std::string SampleMapJson(const std::string& disk, const ImageKind& kind) {
  struct Odd {
    int track, head, sector;
    const char* state;  // null: not recorded
  };
  const Odd odd[] = {
      {1, 0, 3, "data-crc-error"},
      {2, 0, 5, nullptr},
      {2, 1, 4, "no-data"},
      {2, 1, 6, "deleted"},
  };
  // The text map's notes for the states.
  auto note = [](std::string_view state) -> std::string {
    if (state == "data-crc-error") return "data CRC error";
    if (state == "no-data") return "no data";
    if (state == "deleted") return "deleted data";
    return std::string(state);
  };
  std::string json = "{\n  \"version\": 2,\n  \"disk\": \"" + disk +
                     "\",\n"
                     "  \"detected\": {\"sides\": 2, \"sectorsPerTrack\": 9, \"tracks\": 3},\n"
                     "  \"layout\": {\"recordedIds\": true, \"cylinders\": 3, \"heads\": 2, "
                     "\"sectors\": 9, \"firstSector\": 1, \"sectorBytes\": 512},\n"
                     "  \"layoutFound\": null,\n"
                     "  \"tracks\": [\n";
  for (int track = 0; track < 3; ++track) {
    for (int head = 0; head < 2; ++head) {
      json +=
          "    {\"track\": " + std::to_string(track) + ", \"head\": " + std::to_string(head) +
          ", \"status\": 0, \"inImage\": true, \"encoding\": " + (track < 3 ? "\"MFM\"" : "null") +
          ", \"dataRateKbps\": " + (track < 3 ? "250" : "null");
      if (track < 3) {
        json += std::string(", \"rpm\": ") + (kind.capture ? "303.0" : "300.0");
        if (kind.capture) json += ", \"revolutions\": 2";
      }
      json += ", \"sectors\": [";
      const char* separator = "";
      int position = 0;
      for (int sector = 1; track < 3 && sector <= 9; ++sector) {
        const char* state = "good";
        for (const Odd& o : odd) {
          if (o.track == track && o.head == head && o.sector == sector) state = o.state;
        }
        if (state == nullptr) continue;
        const std::string_view is = state;
        auto flag = [&is](std::string_view name) { return is == name ? "true" : "false"; };
        json += std::string(separator) + "{\"position\": " + std::to_string(position++) +
                ", \"cylinder\": " + std::to_string(track) + ", \"head\": " + std::to_string(head) +
                ", \"sector\": " + std::to_string(sector) +
                ", \"sizeCode\": 2, \"bytes\": 512, \"state\": \"" + state + "\", \"status\": \"" +
                note(is) + "\", \"crcError\": " + flag("data-crc-error") +
                ", \"deleted\": " + flag("deleted") + ", \"noData\": " + flag("no-data") +
                ", \"idCrcError\": false, \"copy\": 1";
        if (kind.capture) {
          json += ", \"revolution\": ";
          json += track == 1 && head == 0 && sector == 5 ? "2" : "1";
        }
        json += "}";
        separator = ", ";
      }
      json += track == 2 && head == 1 ? "]}\n" : "]},\n";
    }
  }
  return json + "  ]\n}\n";
}

TEST_P(FluxRun, SectorMapAsTextAndJson) {
  std::string out;
  EXPECT_EQ(RunToEnd({"--map", GetParam().file}, out), 0);
  EXPECT_EQ(out, std::string("Disk: ") + GetParam().file + "\n" + SampleMapBody(GetParam()));
  EXPECT_EQ(RunToEnd({"--map", "--json", GetParam().file}, out), 0);
  EXPECT_EQ(out, SampleMapJson(GetParam().file, GetParam()));
  EXPECT_EQ(StderrText(), "");
}

// --pll sets the decoder's loop in the worker: the defaults spelled out
// read the sample as without it, a loop far too slow to follow the drive
// finds nothing on a capture's track 0; bad settings and an image that is not read from
// its flux are refused.
TEST_P(FluxRun, LoopSettingsReachTheDecoder) {
  const std::string file = GetParam().file;
  std::string plain, out;
  ASSERT_EQ(RunToEnd({"--map", file}, plain), 0);
  EXPECT_EQ(RunToEnd({"--map", "--pll", "phase=0.0625,frequency=0.0004,range=0.12", file}, out), 0);
  EXPECT_EQ(out, plain);
  EXPECT_EQ(RunToEnd({"--map", "--pll=phase=0.001", file}, out), 0);
  if (GetParam().capture) {
    EXPECT_NE(out.find("track 0 head 0" + std::string(GetParam().figures) + ": no sectors\n"),
              std::string::npos)
        << out;
  } else {
    EXPECT_EQ(out, plain);  // a bitstream's cells have no jitter to follow
  }

  EXPECT_EQ(RunToEnd({"--map", "--pll", "phase=2", file}, out), 2);
  EXPECT_EQ(StderrText().substr(0, StderrText().find('\n')),
            "ferrit: --pll: phase 2 is out of range (above 0, at most 1)");
  ASSERT_TRUE(WriteFile(dir / "disk.img", std::string(737280, '\xE5')));
  EXPECT_EQ(RunToEnd({"--map", "--pll", "phase=0.05", "disk.img"}, out), 2);
  EXPECT_EQ(StderrText(),
            "ferrit: disk.img: --pll sets the flux decoder, and this image is not read from its "
            "flux\n");
}

// A stream set opens from any of its track files as from its folder; a
// track file that is not a valid stream leaves that track unlisted; a
// folder without track files is refused as before.
TEST_F(FerritRun, StreamSetFromATrackFileWithABadTrackAndAFolderWithoutTracks) {
  RunCommand(std::string(FERRIT_SAMPLE_FLUX_MAKER) + " kryoflux '" + (dir / "set") + "'");
  std::string out;
  EXPECT_EQ(RunToEnd({"--map", "set/track01.1.raw"}, out), 0);
  EXPECT_EQ(out, std::string("Disk: set/track01.1.raw\n") + SampleMapBody(kKinds[1]));

  std::string cut = ReadFile(dir / "set/track01.1.raw");
  cut.resize(cut.size() / 3);
  ASSERT_TRUE(WriteFile(dir / "set/track01.1.raw", cut + '\x0C'));
  EXPECT_EQ(RunToEnd({"--map", "set"}, out), 0);
  std::string body = SampleMapBody(kKinds[1]);
  const std::string line =
      "track 1 head 1 (303.0 rpm, 2 revolutions): MFM 250 kbit/s, 9 sectors of 512 bytes: 1 2 3 4 "
      "5 "
      "6 7 8 9\n";
  body.replace(body.find(line), line.size(), "track 1 head 1: cannot be listed, status 80h\n");
  EXPECT_EQ(out, "Disk: set\n" + body);

  ASSERT_EQ(mkdir((dir / "empty").c_str(), 0700), 0);
  ASSERT_TRUE(WriteFile(dir / "empty/track1.0.raw", "not a track file's name"));
  EXPECT_EQ(RunToEnd({"--map", "empty"}, out), 2);
  EXPECT_EQ(out, "");
  EXPECT_EQ(StderrText(), "ferrit: empty is not a disk image\n");
}

// A capture larger than the 64 MiB once refused (as an 80-track HD disk of
// five revolutions is): the sample's tracks 24 MiB apart in a sparse file
// of 144 MiB read as before, track by track.
TEST_F(FerritRun, ALargeCaptureIsReadTrackByTrack) {
  const std::string sample = ReadFile(FERRIT_SAMPLE_FLUX);
  auto le32 = [&](const std::string& s, std::size_t at) {
    return static_cast<std::uint32_t>(
        static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8 |
        static_cast<unsigned char>(s[at + 2]) << 16 |
        static_cast<unsigned>(static_cast<unsigned char>(s[at + 3])) << 24);
  };
  constexpr std::size_t kTable = 0x10, kTracks = 6;
  constexpr std::uint32_t kSpacing = 24u << 20;
  std::string head = sample.substr(0, kTable + 4 * 168);
  int fd = open((dir / "big.scp").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  for (std::size_t entry = 0; entry < kTracks; ++entry) {
    std::uint32_t from = le32(sample, kTable + 4 * entry);
    std::uint32_t to =
        entry + 1 < kTracks ? le32(sample, kTable + 4 * (entry + 1)) : std::uint32_t(sample.size());
    std::uint32_t at = static_cast<std::uint32_t>(entry + 1) * kSpacing;
    for (int i = 0; i < 4; ++i) head[kTable + 4 * entry + i] = static_cast<char>(at >> (8 * i));
    ASSERT_EQ(pwrite(fd, sample.data() + from, to - from, at), ssize_t(to - from));
  }
  ASSERT_EQ(pwrite(fd, head.data(), head.size(), 0), ssize_t(head.size()));
  close(fd);
  struct stat info;
  ASSERT_EQ(stat((dir / "big.scp").c_str(), &info), 0);
  ASSERT_GT(info.st_size, off_t{144} << 20);

  std::string out;
  EXPECT_EQ(RunToEnd({"--map", "big.scp"}, out), 0);
  EXPECT_EQ(out, std::string("Disk: big.scp\n") + SampleMapBody(kKinds[0]));
  EXPECT_EQ(StderrText(), "");
}

// --histogram: the intervals of one track as bars, then the peaks of its
// MFM (two, three and four cells of 2 us) with their spread; --json gives
// the counts. A track the image lacks, or an image without flux, is an
// error.
TEST_P(FluxRun, HistogramOfATrack) {
  std::string out;
  EXPECT_EQ(RunToEnd({"--histogram", "1", "0", GetParam().file}, out), 0);
  EXPECT_EQ(out.rfind("track 1 head 0: ", 0), 0u) << out;
  EXPECT_NE(out.find(" █"), std::string::npos) << out;
  const std::size_t peaks = out.find("Peaks: 2T ");
  ASSERT_NE(peaks, std::string::npos) << out;
  double two = 0, three = 0, four = 0, spread = 0;
  ASSERT_EQ(std::sscanf(out.c_str() + peaks,
                        "Peaks: 2T %lf µs (spread %lf %%, %*d intervals), 3T %lf µs (spread "
                        "%*f %%, %*d intervals), 4T %lf µs",
                        &two, &spread, &three, &four),
            4)
      << out.substr(peaks);
  // The sample's drive runs 1 % fast; HFE cells have no spread.
  const double cell = GetParam().capture ? 2 / 1.01 : 2;
  EXPECT_NEAR(two, 2 * cell, 0.03);
  EXPECT_NEAR(three, 3 * cell, 0.03);
  EXPECT_NEAR(four, 4 * cell, 0.03);
  EXPECT_EQ(spread > 0.5, GetParam().capture) << spread;

  EXPECT_EQ(RunToEnd({"--histogram", "1", "0", "--json", GetParam().file}, out), 0);
  const std::size_t counts = out.find("\"counts\": [");
  ASSERT_NE(counts, std::string::npos) << out;
  long sum = 0;
  for (const char* at = out.c_str() + counts + 11; *at != ']';) {
    char* end = nullptr;
    sum += std::strtol(at, &end, 10);
    at = *end == ',' ? end + 1 : end;
  }
  long intervals = 0, beyond = 0;
  ASSERT_EQ(std::sscanf(out.c_str() + out.find("\"intervals\""), "\"intervals\": %ld", &intervals),
            1);
  ASSERT_EQ(std::sscanf(out.c_str() + out.find("\"beyond\""), "\"beyond\": %ld", &beyond), 1);
  EXPECT_EQ(sum + beyond, intervals);
  EXPECT_NE(out.find("\"peaks\": [{\"cells\": 2, "), std::string::npos) << out;

  EXPECT_EQ(RunToEnd({"--histogram", "3", "0", GetParam().file}, out), 2);
  EXPECT_EQ(out, "");
  EXPECT_EQ(StderrText(), std::string("ferrit: ") + GetParam().file + " holds no track 3 head 0\n");
}

TEST_F(FerritRun, HistogramNeedsAFluxImageAndATrackAndHead) {
  ASSERT_TRUE(WriteFile(dir / "disk.img", std::string(737280, '\xE5')));
  std::string out;
  EXPECT_EQ(RunToEnd({"--histogram", "0", "0", "disk.img"}, out), 2);
  EXPECT_EQ(StderrText(), "ferrit: disk.img: not an SCP or HFE image\n");
  EXPECT_EQ(RunToEnd({"--histogram", "0", "2", "disk.img"}, out), 2);
  EXPECT_EQ(
      StderrText().rfind("ferrit: --histogram needs a track (0 to 255) and a head (0 or 1)\n", 0),
      0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FluxRun, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<ImageKind>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
