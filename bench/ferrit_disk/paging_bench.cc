// Paging with the left button held at the highest rate: sectors per second,
// and the bytes sent to the terminal per page next to the page's own text in
// UTF-8 (header, the sector's characters, prompt). Runs Ferrit in a pseudo-terminal under
// libvterm on an image that it writes first, every sector full of KOI-8
// text: a 720K raw image, or for SECTOR_BYTES other than 512 an ImageDisk of
// 80 tracks, 2 sides and as many sectors of that size as fill 4.5K a track.
//
// Usage: paging_bench FERRIT [PAGES] [SECTOR_BYTES]
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ferrit/screen/screen_layout.h"
#include "tests/ferrit/disk_image_maker.h"
#include "tests/ferrit/term_harness/term_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_conversion.h"
#include "tests/support/whole_file.h"

namespace {

// A cell away from the words, where the button is held.
constexpr int kIdleColumn = 10;
constexpr int kIdleRow = 22;

std::size_t Utf8Size(const std::string& cp866) {
  std::string utf8;
  return ConvertText("CP866", "UTF-8", cp866, utf8) ? utf8.size() : cp866.size();
}

// 80 tracks, 2 sides, 4.5K a track of KOI-8 words and line ends; each
// sector starts at another place of the text so that every page differs.
bool WriteTextImage(const std::string& path, std::size_t sectorBytes) {
  std::string text;
  for (int word = 0; text.size() < 2048 + sectorBytes; ++word) {
    int length = 2 + word % 9;
    for (int i = 0; i < length; ++i) text += static_cast<char>(192 + (word * 7 + i * 3) % 64);
    text += (word % 10 == 9) ? "\r\n" : " ";
  }
  const int perTrack = static_cast<int>(9 * 512 / sectorBytes);
  std::string image;
  std::vector<MadeTrack> tracks = RegularTracks(80, 2, perTrack, static_cast<int>(sectorBytes));
  int sector = 0;
  for (MadeTrack& track : tracks) {
    for (MadeSector& made : track.sectors) {
      std::size_t offset = static_cast<std::size_t>(sector++ * 37) % 2048;
      made.data = text.substr(offset, sectorBytes);
      image += made.data;
    }
  }
  if (sectorBytes != 512) image = ImdImage(tracks);
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  bool ok = std::fwrite(image.data(), 1, image.size(), out) == image.size();
  return std::fclose(out) == 0 && ok;
}

long FileSize(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : 0;
}

bool Click(TermSession& term, int mask, int column, int row) {
  return term.MouseButtons(mask, column, row) && term.MouseButtons(0, column, row);
}

int Fail(const char* step, TermSession& term) {
  std::fprintf(stderr, "paging_bench: %s\n%s", step, term.ScreenText().c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "Usage: paging_bench FERRIT [PAGES] [SECTOR_BYTES]\n");
    return 2;
  }
  long pages = argc > 2 ? std::atol(argv[2]) : 300;
  if (pages < 1) pages = 1;
  long sectorBytes = argc > 3 ? std::atol(argv[3]) : 512;
  if (sectorBytes != 128 && sectorBytes != 256 && sectorBytes != 512 && sectorBytes != 1024 &&
      sectorBytes != 2048 && sectorBytes != 4096) {
    std::fprintf(stderr, "paging_bench: SECTOR_BYTES is 128, 256, 512, 1024, 2048 or 4096\n");
    return 2;
  }
  TempDir dir("ferrit-paging");
  std::string copy = dir / "copy.txt";
  std::string image = dir / (sectorBytes == 512 ? "text.img" : "text.imd");
  if (!WriteTextImage(image, static_cast<std::size_t>(sectorBytes))) {
    std::fprintf(stderr, "paging_bench: cannot write %s\n", image.c_str());
    return 2;
  }

  TermSession term;
  TermLaunch launch;
  launch.program = argv[1];
  // The highest rate: what the program keeps up with, not the pace a user
  // gets by default (10 pages a second).
  launch.arguments = {"--page-rate", "100", image};
  launch.stderrFile = dir / "stderr.txt";
  if (!term.Start(launch)) return Fail("cannot start", term);
  if (!term.WaitForText("Нажми кнопку мышки") || !Click(term, 1, kIdleColumn, kIdleRow))
    return Fail("title", term);
  if (!term.WaitForText("Будем выводить в файл?") || !Click(term, 1, kYesFirstColumn, kAnswerRow))
    return Fail("copy question", term);
  if (!term.WaitForText("Имя файла для вывода ?")) return Fail("file name", term);
  term.SendText(copy + "\r");
  if (!term.WaitForText("N сектора ?")) return Fail("detection", term);
  term.SendText("1 0 0\r");
  if (!term.WaitForText("Следующий левая кнопка мыши")) return Fail("first page", term);
  term.WaitQuiet(200);

  long startCopy = FileSize(copy);
  std::size_t startBytes = term.RawOutput().size();
  auto start = std::chrono::steady_clock::now();
  if (!term.MouseButtons(1, kIdleColumn, kIdleRow)) return Fail("press", term);
  bool failed = false;
  if (!term.WaitUntil(
          [&] {
            failed = term.ScreenText().find("Повторить чтение ?") != std::string::npos;
            return failed || FileSize(copy) - startCopy >= pages * sectorBytes;
          },
          120000) ||
      failed)
    return Fail("paging", term);
  auto end = std::chrono::steady_clock::now();
  long shownCopy = FileSize(copy);
  std::size_t shownBytes = term.RawOutput().size();
  if (!term.MouseButtons(0, kIdleColumn, kIdleRow)) return Fail("release", term);
  term.WaitQuiet(200);
  Click(term, 2, kIdleColumn, kIdleRow);
  if (!term.WaitForText("Читать с нового сектора ?") || !Click(term, 1, kNoFirstColumn, kAnswerRow))
    return Fail("new-sector question", term);
  if (!term.WaitForText("Новый диск?") || !Click(term, 1, kNoFirstColumn, kAnswerRow))
    return Fail("new disk", term);
  int status = -1;
  term.WaitExit(status);

  double seconds = std::chrono::duration<double>(end - start).count();
  long shown = (shownCopy - startCopy) / sectorBytes;
  std::string copied = ReadFile(copy).substr(static_cast<std::size_t>(startCopy),
                                             static_cast<std::size_t>(shown * sectorBytes));
  // Header and prompt of a page as UTF-8: "Сектор NN Дорожка NNN Головка NN",
  // a line end, the text, a line end, the prompt.
  std::size_t frame = std::string(
                          "Сектор  1 Дорожка   0 Головка  0\r\n\r\n"
                          "Следующий левая кнопка мыши, выход - правая")
                          .size();
  double pageText = static_cast<double>(Utf8Size(copied)) / static_cast<double>(shown) +
                    static_cast<double>(frame);
  double terminalBytes = static_cast<double>(shownBytes - startBytes) / static_cast<double>(shown);
  std::printf(
      "paging, %ld-byte sectors: %ld sectors in %.2f s = %.1f sectors per second (at --page-rate "
      "100, a page each hundredth of a second; a sector may take more than one page)\n",
      sectorBytes, shown, seconds, static_cast<double>(shown) / seconds);
  std::printf(
      "terminal bytes per page: %.0f; page text in UTF-8: %.0f bytes; ratio %.2f "
      "(target: at most 2)\n",
      terminalBytes, pageText, terminalBytes / pageText);
  std::printf("ferrit exit status: %d\n", status);
  return status == 0 ? 0 : 1;
}
