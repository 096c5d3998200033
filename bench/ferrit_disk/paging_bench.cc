// Paging with the left button held: pages per second, and the bytes sent to
// the terminal per page next to the page's own text in UTF-8 (header, 512
// characters, prompt). Runs Ferrit in a pseudo-terminal under libvterm on a
// 720K raw image that it writes first, every sector full of KOI-8 text.
//
// Usage: paging_bench FERRIT [PAGES]
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ferrit/screen_layout.h"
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

// 80 tracks, 2 sides, 9 sectors of KOI-8 words and line ends; each sector
// starts at another place of the text so that every page differs.
bool WriteTextImage(const std::string& path) {
  std::string text;
  for (int word = 0; text.size() < 4096; ++word) {
    int length = 2 + word % 9;
    for (int i = 0; i < length; ++i) text += static_cast<char>(192 + (word * 7 + i * 3) % 64);
    text += (word % 10 == 9) ? "\r\n" : " ";
  }
  std::string image;
  for (int sector = 0; sector < 80 * 2 * 9; ++sector) {
    std::size_t offset = static_cast<std::size_t>(sector * 37) % 2048;
    image += text.substr(offset, 512);
  }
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
    std::fprintf(stderr, "Usage: paging_bench FERRIT [PAGES]\n");
    return 2;
  }
  long pages = argc > 2 ? std::atol(argv[2]) : 300;
  if (pages < 1) pages = 1;
  TempDir dir("ferrit-paging");
  std::string copy = dir / "copy.txt";
  std::string image = dir / "text.img";
  if (!WriteTextImage(image)) {
    std::fprintf(stderr, "paging_bench: cannot write %s\n", image.c_str());
    return 2;
  }

  TermSession term;
  TermLaunch launch;
  launch.program = argv[1];
  launch.arguments = {image};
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
            return failed || FileSize(copy) - startCopy >= pages * 512;
          },
          60000) ||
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
  long shown = (shownCopy - startCopy) / 512;
  std::string copied = ReadFile(copy).substr(static_cast<std::size_t>(startCopy),
                                             static_cast<std::size_t>(shown) * 512);
  // Header and prompt of a page as UTF-8: "Сектор NN Дорожка NNN Головка NN",
  // a line end, the text, a line end, the prompt.
  std::size_t frame = std::string(
                          "Сектор  1 Дорожка   0 Головка  0\r\n\r\n"
                          "Следующий левая кнопка мыши, выход - правая")
                          .size();
  double pageText = static_cast<double>(Utf8Size(copied)) / static_cast<double>(shown) +
                    static_cast<double>(frame);
  double terminalBytes = static_cast<double>(shownBytes - startBytes) / static_cast<double>(shown);
  std::printf("paging: %ld pages in %.2f s = %.1f pages per second (target: at least 50)\n", shown,
              seconds, static_cast<double>(shown) / seconds);
  std::printf(
      "terminal bytes per page: %.0f; page text in UTF-8: %.0f bytes; ratio %.2f "
      "(target: at most 2)\n",
      terminalBytes, pageText, terminalBytes / pageText);
  std::printf("ferrit exit status: %d\n", status);
  return status == 0 ? 0 : 1;
}
