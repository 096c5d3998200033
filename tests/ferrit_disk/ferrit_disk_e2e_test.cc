// Ferrit's disk part end to end: the real binary in a pseudo-terminal under
// libvterm, driven by mouse events and typed lines, on the sample disk and
// on images made at test time.
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "tests/ferrit_disk/run_command.h"
#include "tests/term_harness/term_harness.h"

namespace {

// Screen cells (0-based) of the prompt's answers and a neutral cell.
constexpr int kYesColumn = 30, kNoColumn = 45, kAnswerRow = 18;
constexpr int kIdleColumn = 10, kIdleRow = 22;

std::string Convert(const std::string& bytes, const char* from, const char* to) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  std::string out(bytes.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  iconv(cd, &in, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

// What Ferrit shows and copies for a sector: KOI-8 letters recoded to CP866
// (by iconv), 33..191 and CR, LF as they are, other bytes as blanks.
std::string ExpectedPage(const std::string& raw) {
  std::string page;
  for (char c : raw) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b >= 192)
      page += Convert(std::string(1, c), "KOI8-R", "CP866");
    else if (b > 32 || b == 13 || b == 10)
      page += c;
    else
      page += ' ';
  }
  return page;
}

class FerritDisk : public ::testing::Test {
 protected:
  static std::string dir;
  static std::string sampleRaw;  // the sample disk as a raw image, by dsktrans

  static void SetUpTestSuite() {
    dir = TermSession::MakeTempDirectory();
    RunCommand("dsktrans -stubborn -otype raw '" FERRIT_SAMPLE_DISK "' " + dir + "/sample.raw");
    sampleRaw = TermSession::ReadFile(dir + "/sample.raw");
  }
  static void TearDownTestSuite() { RunCommand("rm -rf '" + dir + "'"); }

  static std::string RawSector(int track, int head, int sector) {
    std::size_t index = static_cast<std::size_t>((track * 2 + head) * 10 + sector - 1);
    return sampleRaw.substr(index * 512, 512);
  }

  bool Launch(std::vector<std::string> arguments, const std::string& stdoutFile = "") {
    TermLaunch launch;
    launch.program = FERRIT_BINARY;
    launch.arguments = std::move(arguments);
    launch.stdoutFile = stdoutFile;
    launch.stderrFile = dir + "/stderr.txt";
    std::string error;
    bool started = term.Start(launch, &error);
    EXPECT_TRUE(started) << error;
    return started;
  }

  void Click(int column, int row, int mask = 1) {
    ASSERT_TRUE(term.MouseButtons(mask, column, row));
    ASSERT_TRUE(term.MouseButtons(0, column, row));
  }
  // The events queue up in the program, so a question asked twice in a row
  // takes the second answer, whether or not it was drawn anew in between.
  void Answer(std::string_view question, bool yes) {
    ASSERT_TRUE(term.WaitForText(question)) << term.ScreenText();
    Click(yes ? kYesColumn : kNoColumn, kAnswerRow);
  }
  // Title screen, then the copy question: to `copyName` or to NUL.
  void StartDisk(const std::string* copyName) {
    Answer("Будем выводить в файл?", copyName != nullptr);
    if (copyName != nullptr) {
      ASSERT_TRUE(term.WaitForText("Имя файла для вывода ?"));
      term.SendText(*copyName + "\r");
    }
  }
  void PassTitle() {
    ASSERT_TRUE(term.WaitForText("Нажми кнопку мышки")) << term.ScreenText();
    Click(kIdleColumn, kIdleRow);
  }
  void TypeNumbers(const std::string& line) {
    ASSERT_TRUE(term.WaitForText("N сектора ?")) << term.ScreenText();
    term.SendText(line + "\r");
  }
  // Ends paging with the right button, declines a new start and a new disk.
  void EndRun(int expectedStatus = 0) {
    ASSERT_TRUE(term.WaitForText("Следующий левая кнопка мыши, выход - правая"));
    Click(kIdleColumn, kIdleRow, 2);
    Answer("Читать с нового сектора ?", false);
    Answer("Новый диск?", false);
    int status = -1;
    ASSERT_TRUE(term.WaitExit(status));
    EXPECT_EQ(status, expectedStatus);
  }
  bool ScreenHas(std::string_view text) {
    return term.ScreenText().find(text) != std::string::npos;
  }

  TermSession term;
};
std::string FerritDisk::dir;
std::string FerritDisk::sampleRaw;

TEST_F(FerritDisk, DetectionAndAPageWithItsCopy) {
  ASSERT_EQ(sampleRaw.size(), 82u * 2 * 10 * 512);
  std::string copy = dir + "/copy1.txt";
  ASSERT_TRUE(Launch({FERRIT_SAMPLE_DISK}));
  PassTitle();
  StartDisk(&copy);
  ASSERT_TRUE(term.WaitForText("Дорожек на диске 82")) << term.ScreenText();
  EXPECT_TRUE(ScreenHas(" ... Анализ поверхности диска ..."));
  EXPECT_TRUE(ScreenHas("Двухсторонний диск"));
  EXPECT_TRUE(ScreenHas(" ... Поиск секторов ..."));
  EXPECT_TRUE(ScreenHas("Секторов на дорожку 10"));
  EXPECT_TRUE(ScreenHas(" ... Поиск дорожек ..."));
  TypeNumbers("2 0 0");
  ASSERT_TRUE(term.WaitForText("Сектор  2 Дорожка   0 Головка  0")) << term.ScreenText();
  ASSERT_TRUE(term.WaitForText("Следующий левая кнопка мыши, выход - правая"));
  // The header sits on the window's first row; the text lines follow.
  EXPECT_EQ(term.RowText(11).substr(0, std::strlen("Сектор  2 Дорожка   0 Головка  0")),
            "Сектор  2 Дорожка   0 Головка  0");
  std::string page = ExpectedPage(RawSector(0, 0, 2));
  std::string utf8 = Convert(page, "CP866", "UTF-8");
  std::size_t lines = 0;
  for (std::size_t start = 0; start < utf8.size();) {
    std::size_t end = utf8.find("\r\n", start);
    if (end == std::string::npos) break;  // the last, cut line
    std::string line = utf8.substr(start, end - start);
    if (!line.empty()) {
      EXPECT_TRUE(ScreenHas(line)) << line << "\n" << term.ScreenText();
      ++lines;
    }
    start = end + 2;
  }
  EXPECT_GE(lines, 4u);
  EndRun();
  EXPECT_EQ(TermSession::ReadFile(copy), page);
}

TEST_F(FerritDisk, HeldLeftButtonPagesOnAndTheCopyHoldsEveryPage) {
  std::string copy = dir + "/copy2.txt";
  ASSERT_TRUE(Launch({FERRIT_SAMPLE_DISK}));
  PassTitle();
  StartDisk(&copy);
  TypeNumbers("9 1 81");
  ASSERT_TRUE(term.WaitForText("Следующий левая кнопка мыши, выход - правая"));
  ASSERT_TRUE(term.MouseButtons(1, kIdleColumn, kIdleRow));
  auto copySize = [&] {
    struct stat info;
    return stat(copy.c_str(), &info) == 0 ? info.st_size : 0;
  };
  ASSERT_TRUE(term.WaitUntil([&] { return copySize() >= 6 * 512; })) << term.ScreenText();
  ASSERT_TRUE(term.MouseButtons(0, kIdleColumn, kIdleRow));
  ASSERT_TRUE(term.WaitQuiet(300));
  EndRun();
  std::string copied = TermSession::ReadFile(copy);
  ASSERT_EQ(copied.size() % 512, 0u);
  ASSERT_GE(copied.size(), 6u * 512);
  // From sector 9, head 1 of the last track: 10, then head 0 sector 1 of the
  // same track (the last one), and on through it.
  const int order[][3] = {{81, 1, 9}, {81, 1, 10}, {81, 0, 1}, {81, 0, 2}, {81, 0, 3}, {81, 0, 4}};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(copied.substr(i * 512, 512),
              ExpectedPage(RawSector(order[i][0], order[i][1], order[i][2])))
        << "page " << i;
  }
}

TEST_F(FerritDisk, FailingReadsAskToRetry) {
  std::string copy = dir + "/copy3.txt";
  ASSERT_TRUE(Launch({FERRIT_SAMPLE_DISK}));
  PassTitle();
  StartDisk(&copy);
  // The CRC error: "Да" reads again, "Нет" shows the data read.
  TypeNumbers("3 0 1");
  ASSERT_TRUE(term.WaitForText("Плохие CRC/ECC")) << term.ScreenText();
  EXPECT_TRUE(ScreenHas("Повторить чтение ?"));
  Answer("Повторить чтение ?", true);
  Answer("Повторить чтение ?", false);
  // A new start at the missing sector: the buffer still holds the last read.
  ASSERT_TRUE(term.WaitForText("Следующий левая кнопка мыши, выход - правая")) << term.ScreenText();
  EXPECT_TRUE(ScreenHas("ЭХ, ЧУЖАК, ОБЩИЙ СЪЕМ ЦЕН ШЛЯП (ЮФТЬ) - ВДРЫЗГ!")) << term.ScreenText();
  Click(kIdleColumn, kIdleRow, 2);
  Answer("Читать с нового сектора ?", true);
  TypeNumbers("5 0 3");
  ASSERT_TRUE(term.WaitForText("Нет сектора")) << term.ScreenText();
  Answer("Повторить чтение ?", false);
  EndRun();
  std::string crcPage = ExpectedPage(RawSector(1, 0, 3));
  EXPECT_EQ(TermSession::ReadFile(copy), crcPage + crcPage);
}

TEST_F(FerritDisk, NumbersOnOneLineAndANonNumberAskedAgain) {
  ASSERT_TRUE(Launch({FERRIT_SAMPLE_DISK}));
  PassTitle();
  StartDisk(nullptr);
  TypeNumbers("1 zero");
  ASSERT_TRUE(term.WaitUntil([&] {
    std::string screen = term.ScreenText();
    return screen.find("N головки ?\n") != std::string::npos ||
           screen.find("N головки ?N головки") != std::string::npos ||
           screen.find("N головки ? ") != std::string::npos;
  }));
  // The question comes again on a line of its own.
  bool again = false;
  for (int row = 11; row < 25; ++row) {
    if (term.RowText(row).rfind("N головки ?", 0) == 0) again = true;
  }
  EXPECT_TRUE(again) << term.ScreenText();
  term.SendText("1 $4F\r");
  ASSERT_TRUE(term.WaitForText("Сектор  1 Дорожка  79 Головка  1")) << term.ScreenText();
  EndRun();
}

TEST_F(FerritDisk, TwoDisksInOneRun) {
  // The first copy goes to "nul", the null device in any letter case.
  std::string work = TermSession::MakeTempDirectory();
  TermLaunch launch;
  launch.program = FERRIT_BINARY;
  launch.arguments = {FERRIT_SAMPLE_DISK};
  launch.workingDirectory = work;
  ASSERT_TRUE(term.Start(launch));
  PassTitle();
  std::string nul = "nul";
  for (int disk = 0; disk < 2; ++disk) {
    StartDisk(disk == 0 ? &nul : nullptr);
    ASSERT_TRUE(term.WaitForText("Дорожек на диске 82")) << term.ScreenText();
    TypeNumbers("1 0 0");
    ASSERT_TRUE(term.WaitForText("Следующий левая кнопка мыши, выход - правая"));
    Click(kIdleColumn, kIdleRow, 2);
    Answer("Читать с нового сектора ?", false);
    Answer("Новый диск?", disk == 0);
  }
  int status = -1;
  ASSERT_TRUE(term.WaitExit(status));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(RunCommand("ls -A '" + work + "'"), "");
  RunCommand("rm -rf '" + work + "'");
}

TEST_F(FerritDisk, WithoutAnImageTheDriveIsEmpty) {
  struct stat info;
  if (stat("/dev/fd1", &info) == 0) GTEST_SKIP() << "this host has a second floppy drive";
  ASSERT_TRUE(Launch({}));
  PassTitle();
  StartDisk(nullptr);
  ASSERT_TRUE(term.WaitForText("Дорожек на диске 1")) << term.ScreenText();
  EXPECT_TRUE(ScreenHas("Односторонний диск"));
  EXPECT_TRUE(ScreenHas("Секторов на дорожку 1"));
  TypeNumbers("1 0 0");
  ASSERT_TRUE(term.WaitForText("Время вышло")) << term.ScreenText();
  Answer("Повторить чтение ?", false);
  EndRun();
}

TEST_F(FerritDisk, CopyToStandardOutputWhenRedirected) {
  std::string out = dir + "/stdout.txt";
  ASSERT_TRUE(Launch({FERRIT_SAMPLE_DISK}, out));
  PassTitle();
  std::string empty;
  StartDisk(&empty);
  TypeNumbers("1 1 0");
  EndRun();
  EXPECT_EQ(TermSession::ReadFile(out), ExpectedPage(RawSector(0, 1, 1)));
}

TEST_F(FerritDisk, AFullOutputDeviceEndsWithRunTimeError101) {
  std::string full = "/dev/full";
  ASSERT_TRUE(Launch({FERRIT_SAMPLE_DISK}));
  PassTitle();
  StartDisk(&full);
  TypeNumbers("1 0 0");
  int status = -1;
  ASSERT_TRUE(term.WaitExit(status)) << term.ScreenText();
  EXPECT_EQ(status, 101);
  EXPECT_NE(term.RawOutput().find("Runtime error 101"), std::string::npos);
}

TEST_F(FerritDisk, UnreadableImagesAreRefusedBeforeTheScreen) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* message;
  };
  std::string odd = dir + "/odd-size.img";
  std::ofstream(odd) << std::string(1000, 'x');
  const Case cases[] = {
      {{dir + "/missing.img"}, 2, "cannot open"},
      {{odd}, 2, "--format"},
      {{"--format", "nonesuch", FERRIT_SAMPLE_DISK}, 2, "unknown format"},
      {{"--bogus"}, 2, "unknown option"},
      {{"a.img", "b.img"}, 2, "only one"},
  };
  for (const Case& c : cases) {
    TermSession session;
    TermLaunch launch;
    launch.program = FERRIT_BINARY;
    launch.arguments = c.arguments;
    launch.stderrFile = dir + "/refused.txt";
    ASSERT_TRUE(session.Start(launch));
    int status = -1;
    ASSERT_TRUE(session.WaitExit(status));
    EXPECT_EQ(status, c.status) << c.message;
    EXPECT_NE(TermSession::ReadFile(launch.stderrFile).find(c.message), std::string::npos)
        << TermSession::ReadFile(launch.stderrFile);
    EXPECT_FALSE(session.AltScreen());
  }
}

TEST_F(FerritDisk, StandardErrorOfTheRunIsShownAtTheEnd) {
  // Without TERM the screen cannot be taken; the message goes to standard
  // error while it is captured and comes out as the program ends.
  TermLaunch launch;
  launch.program = FERRIT_BINARY;
  launch.arguments = {FERRIT_SAMPLE_DISK};
  launch.term = "";
  launch.stderrFile = dir + "/captured.txt";
  ASSERT_TRUE(term.Start(launch));
  int status = -1;
  ASSERT_TRUE(term.WaitExit(status));
  EXPECT_EQ(status, 2);
  EXPECT_NE(TermSession::ReadFile(launch.stderrFile).find("TERM is not set"), std::string::npos)
      << TermSession::ReadFile(launch.stderrFile);
}

TEST_F(FerritDisk, HelpPrintsTheUsage) {
  TermLaunch launch;
  launch.program = FERRIT_BINARY;
  launch.arguments = {"--help"};
  launch.stdoutFile = dir + "/help.txt";
  ASSERT_TRUE(term.Start(launch));
  int status = -1;
  ASSERT_TRUE(term.WaitExit(status));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(
      TermSession::ReadFile(launch.stdoutFile).rfind("Usage: ferrit [--format NAME] [IMAGE]", 0),
      0u);
}

}  // namespace
