// Whole runs on disks whose sectors are not 512 bytes long: each page shows
// the whole sector as recorded, and the copy receives exactly its bytes.
#include <string>
#include <vector>

#include "tests/ferrit/disk_image_maker.h"
#include "tests/ferrit/ferrit_run.h"
#include "tests/support/whole_file.h"

namespace {

constexpr std::size_t kWindowColumns = 79;

class SectorSizes : public FerritRun {
 protected:
  // Writes the image, starts Ferrit on it with a copy to "copy.txt" and
  // waits for detection to end.
  void StartOn(const std::vector<MadeTrack>& tracks, const std::string& lastFinding) {
    ASSERT_TRUE(WriteFile(dir / "disk.imd", ImdImage(tracks)));
    ASSERT_NO_FATAL_FAILURE(StartAtCopyQuestion({"disk.imd"}));
    Answer(true);
    ASSERT_TRUE(term.WaitForText("Имя файла для вывода ?")) << term.ScreenText();
    term.SendText("copy.txt\r");
    ASSERT_TRUE(term.WaitForText(lastFinding)) << term.ScreenText();
  }

  // The window row `row` (1-based), its 79 columns.
  std::string WindowRow(int row) const {
    return term.RowText(kWindowTopRow + row - 1).substr(0, kWindowColumns);
  }

  // Checks that window rows from `firstRow` on hold `data` as the window
  // wraps it, the last row padded with blanks, and the prompt on the next.
  void ExpectPageRows(const std::string& data, int firstRow) {
    int row = firstRow;
    for (std::size_t at = 0; at < data.size(); at += kWindowColumns, ++row) {
      std::string expected = data.substr(at, kWindowColumns);
      expected.resize(kWindowColumns, ' ');
      EXPECT_EQ(WindowRow(row), expected) << "row " << row << "\n" << term.ScreenText();
    }
    EXPECT_EQ(WindowRow(row).rfind("Следующий левая кнопка мыши, выход - правая", 0), 0u)
        << term.ScreenText();
  }
};

TEST_F(SectorSizes, FiveSectorsOf1024BytesShowAndCopyWhole) {
  std::vector<MadeTrack> tracks = RegularTracks(80, 2, 5, 1024);
  tracks[0].sectors[2].state = MadeState::kDataCrcError;  // sector 3 of track 0, head 0
  ASSERT_NO_FATAL_FAILURE(StartOn(tracks, "Дорожек на диске 80"));
  EXPECT_TRUE(ScreenHas("Секторов на дорожку 2")) << term.ScreenText();

  TypeNumbers("1 0 0");
  std::string first = MadePattern(0, 0, 1, 1024);
  ASSERT_TRUE(term.WaitForText("<END C0 H0 S1>")) << term.ScreenText();
  ASSERT_TRUE(term.WaitForText("выход - правая"));
  // Header, 13 rows of text and the prompt: the window has scrolled by one,
  // and the sector's second half is there to its last byte.
  ExpectPageRows(first, 1);

  Click(1, kIdleColumn, kIdleRow);
  ASSERT_TRUE(term.WaitForText("<END C0 H0 S2>")) << term.ScreenText();
  // The CRC error: "Нет" shows what the read left, the whole sector.
  Click(2, kIdleColumn, kIdleRow);
  ASSERT_NO_FATAL_FAILURE(AnswerWhenAsked("Читать с нового сектора ?", true));
  TypeNumbers("3 0 0");
  ASSERT_NO_FATAL_FAILURE(AnswerWhenAsked("Плохие CRC/ECC", false));
  ASSERT_TRUE(term.WaitForText("<END C0 H0 S3>")) << term.ScreenText();
  ASSERT_NO_FATAL_FAILURE(EndRun());
  EXPECT_EQ(ReadFile(dir / "copy.txt"),
            first + MadePattern(0, 0, 2, 1024) + MadePattern(0, 0, 3, 1024));
}

TEST_F(SectorSizes, SixteenSectorsOf256BytesShowOnlyTheirOwnBytes) {
  ASSERT_NO_FATAL_FAILURE(StartOn(RegularTracks(40, 1, 16, 256), "Дорожек на диске 40"));
  EXPECT_TRUE(ScreenHas("Односторонний диск"));
  EXPECT_TRUE(ScreenHas("Секторов на дорожку 16"));

  TypeNumbers("16 0 39");
  ASSERT_TRUE(term.WaitForText("выход - правая")) << term.ScreenText();
  EXPECT_EQ(WindowRow(1).rfind("Сектор 16 Дорожка  39 Головка  0", 0), 0u) << term.ScreenText();
  std::string last = MadePattern(39, 0, 16, 256);
  ExpectPageRows(last, 2);

  // Head 1 of a single-sided disk: "Нет" shows what the failed read left,
  // 256 bytes of it.
  Click(1, kIdleColumn, kIdleRow);
  ASSERT_NO_FATAL_FAILURE(AnswerWhenAsked("Нет сектора", false));
  ASSERT_TRUE(term.WaitForText("Сектор  1 Дорожка  39 Головка  1")) << term.ScreenText();
  ASSERT_TRUE(term.WaitForText("выход - правая"));
  ExpectPageRows(last, 2);
  ASSERT_NO_FATAL_FAILURE(EndRun());
  EXPECT_EQ(ReadFile(dir / "copy.txt"), last + last);
}

}  // namespace
