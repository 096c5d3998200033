// The real ferrit binary in an 80 x 25 pseudo-terminal under libvterm:
// title and help, the yes/no prompt with the mouse, the name prompt, the
// per-disk loop, no mouse, Ctrl-C, signals, a too-small or resized terminal.
// Without a disk image the drive is empty, so every read fails.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <string>

#include "tests/term_harness/term_harness.h"

namespace {

// ANSI palette indices of the PC colours the screens use.
constexpr int kGreen = 2;
constexpr int kBrown = 3;
constexpr int kLightGrey = 7;
constexpr int kLightRed = 9;
constexpr int kWhite = 15;

// 0-based terminal cells of the prompt (window rows 6 to 8, screen row 12 on).
constexpr int kQuestionRow = 16;
constexpr int kSecondLineRow = 17;
constexpr int kAnswerRow = 18;
constexpr int kYesColumn = 30;
constexpr int kNoColumn = 45;
constexpr int kWindowTop = 11;

class FerritRun : public ::testing::Test {
 protected:
  void SetUp() override { directory = TermSession::MakeTempDirectory(); }
  void TearDown() override {
    std::string command = "rm -rf '" + directory + "'";
    if (!directory.empty() && std::system(command.c_str()) != 0)
      ADD_FAILURE() << "cannot remove " << directory;
  }

  TermLaunch Launch() {
    TermLaunch launch;
    launch.program = FERRIT_BINARY;
    launch.workingDirectory = directory;
    launch.stdinFile = "/dev/null";
    launch.stderrFile = directory + "/stderr.txt";
    return launch;
  }
  void Start(const TermLaunch& launch) {
    std::string error;
    ASSERT_TRUE(term.Start(launch, &error)) << error;
  }
  void Start() { Start(Launch()); }
  // Title screen, then a click past it to the copy question.
  void StartAtCopyQuestion() {
    Start();
    ASSERT_TRUE(term.WaitForText("Нажми кнопку мышки")) << term.ScreenText();
    Click(1, 60, 3);
    ASSERT_TRUE(WaitForPrompt(28, "Будем выводить в файл?")) << term.ScreenText();
  }
  // Waits for a prompt to be drawn whole: its question, then its answers
  // (written last), then a moment without output.
  bool WaitForPrompt(int column, std::string_view question) {
    return term.WaitForTextAt(column, kQuestionRow, question) &&
           term.WaitForTextAt(kYesColumn, kAnswerRow, "Да             Нет") && term.WaitQuiet(100);
  }
  void Click(int mask, int column, int row) {
    ASSERT_TRUE(term.MouseButtons(mask, column, row));
    ASSERT_TRUE(term.MouseButtons(0, column, row));
  }
  void Hover(int column, int row) { ASSERT_TRUE(term.MouseButtons(0, column, row)); }
  // Answers the prompt on screen by moving onto the word and clicking there.
  void Answer(bool yes) { Click(1, yes ? kYesColumn : kNoColumn + 1, kAnswerRow); }
  // The prompt is still waiting after the program had time to react.
  bool StillAsking(std::string_view question) {
    term.WaitQuiet(300);
    return term.RowText(kQuestionRow).find(question) != std::string::npos && term.Running();
  }
  int ExitStatus() {
    int status = -1;
    EXPECT_TRUE(term.WaitExit(status)) << term.ScreenText();
    return status;
  }
  void ExpectTerminalRestored() {
    EXPECT_FALSE(term.ModeOn(1003));
    EXPECT_FALSE(term.ModeOn(1000));
    EXPECT_FALSE(term.ModeOn(1006));
    EXPECT_FALSE(term.AltScreen());
    EXPECT_TRUE(term.CursorVisible());
  }
  // Goes through the disk part of an empty drive: a start at sector 1 of
  // track 0, "no" to reading again, one page, a right click, "no" to a new
  // sector.
  void PassEmptyDrive() {
    ASSERT_TRUE(term.WaitForText("N сектора ?")) << term.ScreenText();
    term.SendText("1 0 0\r");
    ASSERT_TRUE(term.WaitForText("Повторить чтение ?")) << term.ScreenText();
    Answer(false);
    ASSERT_TRUE(term.WaitForText("выход - правая")) << term.ScreenText();
    Click(2, 10, 20);
    ASSERT_TRUE(term.WaitForText("Читать с нового сектора ?")) << term.ScreenText();
    Answer(false);
    ASSERT_TRUE(WaitForPrompt(34, "Новый диск?")) << term.ScreenText();
  }

  std::string directory;
  TermSession term;
};

TEST_F(FerritRun, TitleScreenAndHelpText) {
  Start();
  ASSERT_TRUE(term.WaitForText("Нажми кнопку мышки")) << term.ScreenText();
  EXPECT_EQ(term.RowText(0).substr(0, 32), std::string(32, ' '));
  EXPECT_EQ(term.CellChar(32, 0), U'(');
  EXPECT_EQ(term.RowText(1).substr(0, 47), std::string(35, ' ') + "Ferrit  v1.1");
  EXPECT_EQ(term.CellForeground(35, 1), kLightRed);
  EXPECT_EQ(term.CellBackground(35, 1), kGreen);
  EXPECT_EQ(term.CellChar(0, 2), U'╔');
  EXPECT_EQ(term.CellChar(61, 10), U'╝');
  EXPECT_EQ(term.CellChar(62, 10), U' ');
  EXPECT_EQ(term.CellForeground(0, 2), kWhite);
  EXPECT_EQ(term.CellBackground(70, 5), kGreen);
  const char* help[] = {
      "",
      " Программа предназначена для просмотра нестандартных дисков.",
      "Содержимое сектора выводится в ASCII кодах на экран и при желании",
      "в файл. Формат диска распознаётся автоматически.",
      "",
      "",
      " ... Загружена кодовая таблица КОИ-8 ...",
      "",
      " ... Нажми кнопку мышки ...",
  };
  for (int i = 0; i < 9; ++i) {
    std::string row = term.RowText(kWindowTop + i);
    EXPECT_EQ(row.substr(0, std::string(help[i]).size()), help[i]);
    EXPECT_EQ(row.find_first_not_of(' ', std::string(help[i]).size()), std::string::npos) << row;
  }
  // The window is white on light grey; column 80 stays green.
  EXPECT_EQ(term.CellForeground(1, kWindowTop + 1), kWhite);
  EXPECT_EQ(term.CellBackground(1, kWindowTop + 1), kLightGrey);
  EXPECT_EQ(term.CellBackground(78, 24), kLightGrey);
  EXPECT_EQ(term.CellBackground(79, 24), kGreen);
  // Any button counts, the middle one too.
  Click(4, 10, 20);
  ASSERT_TRUE(term.WaitForText("Будем выводить в файл?"));
}

TEST_F(FerritRun, CopyQuestionLayoutAndColours) {
  StartAtCopyQuestion();
  EXPECT_EQ(term.CellForeground(28, kQuestionRow), kLightGrey);
  EXPECT_EQ(term.CellBackground(28, kQuestionRow), kBrown);
  EXPECT_EQ(term.CellBackground(27, kQuestionRow), kLightGrey);
  for (int column = 28; column <= 49; ++column)
    EXPECT_EQ(term.CellBackground(column, kSecondLineRow), kBrown) << column;
  EXPECT_EQ(term.CellBackground(27, kSecondLineRow), kLightGrey);
  EXPECT_EQ(term.CellBackground(50, kSecondLineRow), kLightGrey);
  std::string answers = std::string(30, ' ') + "Да             Нет";
  EXPECT_EQ(term.RowText(kAnswerRow).substr(0, answers.size()), answers);
  // The rest of the window was cleared.
  EXPECT_EQ(term.RowText(kWindowTop).find_first_not_of(' '), std::string::npos);
}

TEST_F(FerritRun, PointerIsAnInvertedCellThatFollowsTheMouse) {
  StartAtCopyQuestion();
  Hover(10, 20);
  ASSERT_TRUE(term.WaitUntil([&] { return term.CellBackground(10, 20) != kLightGrey; }));
  Hover(11, 20);
  ASSERT_TRUE(term.WaitUntil([&] { return term.CellBackground(10, 20) == kLightGrey; }));
  EXPECT_NE(term.CellBackground(11, 20), kLightGrey);
}

TEST_F(FerritRun, HoverOverYesThenClickElsewhereAnswersYes) {
  StartAtCopyQuestion();
  Hover(kYesColumn + 1, kAnswerRow);
  Hover(5, 22);
  Click(1, 5, 22);
  ASSERT_TRUE(term.WaitForTextAt(0, kWindowTop, "Имя файла для вывода ?")) << term.ScreenText();
}

TEST_F(FerritRun, OnlyTheLeftButtonAloneAfterAHoverAnswers) {
  StartAtCopyQuestion();
  Click(1, 5, 22);  // before the pointer was on a word
  EXPECT_TRUE(StillAsking("Будем выводить в файл?"));
  Click(1, kYesColumn - 1, kAnswerRow);  // next to "Да", not on it
  EXPECT_TRUE(StillAsking("Будем выводить в файл?"));
  for (int mask : {2, 4, 3, 5, 7}) {  // right, middle and combinations, on "Нет"
    Click(mask, kNoColumn, kAnswerRow);
    EXPECT_TRUE(StillAsking("Будем выводить в файл?")) << "mask " << mask;
  }
  // "Нет" was chosen by those visits; a left click anywhere answers it.
  Click(1, 70, 23);
  ASSERT_TRUE(term.WaitForText("Анализ поверхности диска")) << term.ScreenText();
}

TEST_F(FerritRun, NameIsTypedAfterThePromptWithEchoAndBackspace) {
  StartAtCopyQuestion();
  term.SendText("early");  // typed before the prompt: not part of the name
  term.WaitQuiet(200);
  Answer(true);
  ASSERT_TRUE(term.WaitForTextAt(0, kWindowTop, "Имя файла для вывода ?")) << term.ScreenText();
  term.SendText("copx");
  term.SendKey(TermKey::kBackspace);
  term.SendText("y.txt");
  ASSERT_TRUE(term.WaitForTextAt(0, kWindowTop, "Имя файла для вывода ?copy.txt "));
  term.SendKey(TermKey::kEnter);
  ASSERT_TRUE(term.WaitForText("Анализ поверхности диска")) << term.ScreenText();
  struct stat info {};
  EXPECT_EQ(stat((directory + "/copy.txt").c_str(), &info), 0);
  EXPECT_EQ(stat((directory + "/earlycopy.txt").c_str(), &info), -1);
}

TEST_F(FerritRun, CtrlCAtTheNamePromptEchoesAndEndsWith255) {
  StartAtCopyQuestion();
  Answer(true);
  ASSERT_TRUE(term.WaitForTextAt(0, kWindowTop, "Имя файла для вывода ?"));
  term.SendText("ab");
  term.SendCtrl('c');
  EXPECT_EQ(ExitStatus(), 255);
  ExpectTerminalRestored();
  // The last screen stays readable in the normal screen.
  EXPECT_NE(term.ScreenText().find("Имя файла для вывода ?ab^C"), std::string::npos)
      << term.ScreenText();
}

TEST_F(FerritRun, CtrlCWhileWaitingForTheMouseEndsAtOnce) {
  StartAtCopyQuestion();
  term.SendCtrl('c');
  EXPECT_EQ(ExitStatus(), 255);
  ExpectTerminalRestored();
  EXPECT_NE(term.ScreenText().find("Будем выводить в файл?"), std::string::npos)
      << term.ScreenText();
}

TEST_F(FerritRun, SignalsFromOutsideRestoreTheTerminal) {
  for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
    TermSession session;
    TermLaunch launch = Launch();
    ASSERT_TRUE(session.Start(launch));
    ASSERT_TRUE(session.WaitForText("Нажми кнопку мышки"));
    session.Signal(signalNumber);
    int status = -1;
    ASSERT_TRUE(session.WaitExit(status));
    EXPECT_EQ(status, 255) << signalNumber;
    EXPECT_FALSE(session.ModeOn(1003)) << signalNumber;
    EXPECT_FALSE(session.AltScreen()) << signalNumber;
    EXPECT_NE(session.ScreenText().find("Нажми кнопку мышки"), std::string::npos)
        << session.ScreenText();
  }
}

TEST_F(FerritRun, NoCopyThenNewDiskNoEndsWithStatus0) {
  TermLaunch launch = Launch();
  launch.stdoutFile = directory + "/stdout.txt";
  Start(launch);
  ASSERT_TRUE(term.WaitForText("Нажми кнопку мышки"));
  Click(1, 60, 3);
  ASSERT_TRUE(WaitForPrompt(28, "Будем выводить в файл?"));
  Answer(false);
  PassEmptyDrive();
  for (int column = 35; column <= 43; ++column)
    EXPECT_EQ(term.CellBackground(column, kSecondLineRow), kBrown);
  EXPECT_EQ(term.CellBackground(44, kSecondLineRow), kLightGrey);
  Answer(false);
  EXPECT_EQ(ExitStatus(), 0);
  ExpectTerminalRestored();
  EXPECT_NE(term.ScreenText().find("Новый диск?"), std::string::npos) << term.ScreenText();
  EXPECT_EQ(TermSession::ReadFile(directory + "/stdout.txt"), "");  // "NUL" took the copy
}

TEST_F(FerritRun, EmptyNameCopiesToRedirectedStandardOutputAndNewDiskAsksAgain) {
  TermLaunch launch = Launch();
  launch.stdoutFile = directory + "/stdout.txt";
  Start(launch);
  ASSERT_TRUE(term.WaitForText("Нажми кнопку мышки"));
  Click(1, 60, 3);
  ASSERT_TRUE(WaitForPrompt(28, "Будем выводить в файл?"));
  Answer(true);
  ASSERT_TRUE(term.WaitForText("Имя файла для вывода ?"));
  term.SendKey(TermKey::kEnter);
  PassEmptyDrive();
  Answer(true);  // a new disk: the copy question again, the title stays
  ASSERT_TRUE(WaitForPrompt(28, "Будем выводить в файл?")) << term.ScreenText();
  EXPECT_NE(term.RowText(1).find("Ferrit  v1.1"), std::string::npos);
  term.SendCtrl('c');
  EXPECT_EQ(ExitStatus(), 255);
  // The page of the empty drive: 512 blanks, nothing else.
  EXPECT_EQ(TermSession::ReadFile(directory + "/stdout.txt"), std::string(512, ' '));
}

TEST_F(FerritRun, NameThatCannotBeCreatedIsReportedAndTheQuestionComesAgain) {
  StartAtCopyQuestion();
  Answer(true);
  ASSERT_TRUE(term.WaitForText("Имя файла для вывода ?"));
  term.SendText("no/such/dir/copy.txt\r");
  ASSERT_TRUE(term.WaitForTextAt(0, kWindowTop, "Файл не создан: ошибка DOS 3 (путь не найден)"))
      << term.ScreenText();
  ASSERT_TRUE(WaitForPrompt(28, "Будем выводить в файл?"));
  Answer(false);
  ASSERT_TRUE(term.WaitForText("Анализ поверхности диска")) << term.ScreenText();
}

TEST_F(FerritRun, WithoutMouseReportingTheKeyboardServes) {
  TermLaunch launch = Launch();
  launch.term = "ansi";  // 8 colours, no mouse
  Start(launch);
  ASSERT_TRUE(term.WaitForText("Нажми кнопку мышки")) << term.ScreenText();
  EXPECT_EQ(term.RowText(kWindowTop).find("Мышка не установлена"), 0u);
  EXPECT_FALSE(term.ModeOn(1000));
  EXPECT_FALSE(term.ModeOn(1003));
  // Bright colours stay bright on 8 colours: light red as bold red.
  EXPECT_EQ(term.CellForeground(35, 1), 1);
  EXPECT_TRUE(term.CellBold(35, 1));
  EXPECT_EQ(term.CellBackground(35, 1), kGreen);
  term.SendKey(TermKey::kEnter);
  ASSERT_TRUE(WaitForPrompt(28, "Будем выводить в файл?")) << term.ScreenText();
  // The pointer starts at cell 40, 12: down 6 and right 6 is on "Нет".
  for (int i = 0; i < 6; ++i) term.SendKey(TermKey::kDown);
  for (int i = 0; i < 6; ++i) term.SendKey(TermKey::kRight);
  term.SendKey(TermKey::kEscape);  // the right button: no answer
  EXPECT_TRUE(StillAsking("Будем выводить в файл?"));
  term.SendText(" ");
  ASSERT_TRUE(term.WaitForText("Анализ поверхности диска")) << term.ScreenText();
}

TEST_F(FerritRun, KeysTypedWhileWaitingForTheMouseStayForTheNextLine) {
  StartAtCopyQuestion();
  term.SendText("1 0 0\r");
  term.WaitQuiet(200);
  Answer(false);
  // The number prompts take the typed-ahead line: the read is made.
  ASSERT_TRUE(term.WaitForText("Повторить чтение ?")) << term.ScreenText();
}

TEST_F(FerritRun, TooSmallTerminalIsRefusedBeforeTheScreenIsTaken) {
  for (auto [columns, rows] : {std::pair{79, 25}, {80, 24}}) {
    TermSession session;
    TermLaunch launch = Launch();
    launch.columns = columns;
    launch.rows = rows;
    ASSERT_TRUE(session.Start(launch));
    int status = -1;
    ASSERT_TRUE(session.WaitExit(status));
    EXPECT_EQ(status, 2);
    EXPECT_FALSE(session.ModeOn(1049));
    EXPECT_NE(TermSession::ReadFile(directory + "/stderr.txt").find("at least 80 x 25"),
              std::string::npos)
        << TermSession::ReadFile(directory + "/stderr.txt");
  }
}

TEST_F(FerritRun, LargerAndResizedTerminalIsRedrawn) {
  TermLaunch launch = Launch();
  launch.columns = 100;
  launch.rows = 30;
  Start(launch);
  ASSERT_TRUE(term.WaitForText("Нажми кнопку мышки"));
  EXPECT_EQ(term.CellBackground(79, 24), kGreen);
  // A pointer beyond the 80 x 25 screen is held at its edge: row 24.
  Click(1, 95, 28);
  ASSERT_TRUE(WaitForPrompt(28, "Будем выводить в файл?"));
  // The pointer shows there: green (with grey) inverted is magenta.
  EXPECT_EQ(term.CellBackground(79, 24), 5);
  term.Resize(90, 28);
  ASSERT_TRUE(term.WaitQuiet(300));
  ASSERT_TRUE(WaitForPrompt(28, "Будем выводить в файл?")) << term.ScreenText();
  EXPECT_NE(term.RowText(1).find("Ferrit  v1.1"), std::string::npos) << term.ScreenText();
  Answer(true);
  ASSERT_TRUE(term.WaitForText("Имя файла для вывода ?"));
}

}  // namespace

namespace {

TEST_F(FerritRun, RunTimeErrorIsShownOnTheScreenAndAgainAfterIt) {
  StartAtCopyQuestion();
  Answer(true);
  ASSERT_TRUE(term.WaitForText("Имя файла для вывода ?"));
  term.SendText("/dev/full\r");  // created, but every write finds the disk full
  ASSERT_TRUE(term.WaitForText("N сектора ?")) << term.ScreenText();
  term.SendText("1 0 0\r");
  ASSERT_TRUE(term.WaitForText("Повторить чтение ?")) << term.ScreenText();
  Answer(false);
  int status = ExitStatus();
  EXPECT_GT(status, 0);
  ExpectTerminalRestored();
  std::string screen = term.ScreenText();
  std::string report = "Runtime error " + std::to_string(1000 + status).substr(1) + " at ";
  std::size_t first = screen.find(report);
  ASSERT_NE(first, std::string::npos) << screen;
  EXPECT_NE(screen.find(report, first + 1), std::string::npos) << screen;
}

TEST_F(FerritRun, LongCyrillicNameIsCutTo66Characters) {
  StartAtCopyQuestion();
  Answer(true);
  ASSERT_TRUE(term.WaitForText("Имя файла для вывода ?"));
  // Cut at 66 typed characters; Cyrillic is typed as CP866 and named in UTF-8.
  term.SendText("отчёт" + std::string(65, 'n') + "\r");
  ASSERT_TRUE(term.WaitForText("N сектора ?")) << term.ScreenText();
  struct stat info {};
  EXPECT_EQ(stat((directory + "/отчёт" + std::string(61, 'n')).c_str(), &info), 0);
}

TEST_F(FerritRun, EmptyNameWhileStandardOutputIsTheTerminalIsDiscarded) {
  TermLaunch launch = Launch();
  launch.stdoutFile.clear();  // standard output is the terminal itself
  launch.stdinFile.clear();
  Start(launch);
  ASSERT_TRUE(term.WaitForText("Нажми кнопку мышки"));
  Click(1, 60, 3);
  ASSERT_TRUE(WaitForPrompt(28, "Будем выводить в файл?"));
  Answer(true);
  ASSERT_TRUE(term.WaitForText("Имя файла для вывода ?"));
  term.SendKey(TermKey::kEnter);
  PassEmptyDrive();
  // The renderer never writes a run of 512 blanks; the copy would have.
  EXPECT_EQ(term.RawOutput().find(std::string(512, ' ')), std::string::npos);
}

}  // namespace
