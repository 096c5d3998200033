// Whole runs of the screens: title and help, the yes/no prompt with the
// mouse, the name prompt, the per-disk loop, no mouse, Ctrl-C, signals, a
// too-small or resized terminal. Without a disk image the drive is empty,
// so every read fails.
#include <signal.h>
#include <sys/stat.h>

#include <string>

#include "tests/ferrit/ferrit_run.h"
#include "tests/support/whole_file.h"

namespace {

TEST_F(FerritRun, TitleScreenAndHelpText) {
  StartWith();
  ASSERT_TRUE(term.WaitForText("Нажми кнопку мышки")) << term.ScreenText();
  EXPECT_EQ(term.RowText(0).substr(0, 32), std::string(32, ' '));
  EXPECT_EQ(term.CellChar(32, 0), U'(');
  EXPECT_EQ(term.RowText(1).substr(0, 47), std::string(35, ' ') + "Ferrit  v1.1");
  EXPECT_EQ(term.CellForeground(35, 1), AnsiForeground(kTitleColour));
  EXPECT_EQ(term.CellBackground(35, 1), AnsiBackground(kTitleBackground));
  EXPECT_EQ(term.CellChar(0, 2), U'╔');
  EXPECT_EQ(term.CellChar(61, 10), U'╝');
  EXPECT_EQ(term.CellChar(62, 10), U' ');
  EXPECT_EQ(term.CellForeground(0, 2), AnsiForeground(kLogoColour));
  EXPECT_EQ(term.CellBackground(70, 5), AnsiBackground(kTitleBackground));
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
    std::string row = term.RowText(kWindowTopRow + i);
    EXPECT_EQ(row.substr(0, std::string(help[i]).size()), help[i]);
    EXPECT_EQ(row.find_first_not_of(' ', std::string(help[i]).size()), std::string::npos) << row;
  }
  // The window is white on light grey; column 80 stays green.
  EXPECT_EQ(term.CellForeground(1, kWindowTopRow + 1), AnsiForeground(kWindowTextColour));
  EXPECT_EQ(term.CellBackground(1, kWindowTopRow + 1), AnsiBackground(kWindowBackground));
  EXPECT_EQ(term.CellBackground(78, 24), AnsiBackground(kWindowBackground));
  EXPECT_EQ(term.CellBackground(79, 24), AnsiBackground(kTitleBackground));
  // Any button counts, the middle one too.
  Click(4, 10, 20);
  ASSERT_TRUE(term.WaitForText("Будем выводить в файл?"));
}

TEST_F(FerritRun, CopyQuestionLayoutAndColours) {
  StartAtCopyQuestion();
  EXPECT_EQ(term.CellForeground(28, kQuestionRow), AnsiForeground(kPromptTextColour));
  EXPECT_EQ(term.CellBackground(28, kQuestionRow), AnsiBackground(kPromptBackground));
  EXPECT_EQ(term.CellBackground(27, kQuestionRow), AnsiBackground(kWindowBackground));
  for (int column = 28; column <= 49; ++column)
    EXPECT_EQ(term.CellBackground(column, kSecondLineRow), AnsiBackground(kPromptBackground))
        << column;
  EXPECT_EQ(term.CellBackground(27, kSecondLineRow), AnsiBackground(kWindowBackground));
  EXPECT_EQ(term.CellBackground(50, kSecondLineRow), AnsiBackground(kWindowBackground));
  std::string answers = std::string(30, ' ') + "Да             Нет";
  EXPECT_EQ(term.RowText(kAnswerRow).substr(0, answers.size()), answers);
  // The rest of the window was cleared.
  EXPECT_EQ(term.RowText(kWindowTopRow).find_first_not_of(' '), std::string::npos);
}

TEST_F(FerritRun, PointerIsAnInvertedCellThatFollowsTheMouse) {
  StartAtCopyQuestion();
  Hover(10, 20);
  ASSERT_TRUE(term.WaitUntil(
      [&] { return term.CellBackground(10, 20) != AnsiBackground(kWindowBackground); }));
  Hover(11, 20);
  ASSERT_TRUE(term.WaitUntil(
      [&] { return term.CellBackground(10, 20) == AnsiBackground(kWindowBackground); }));
  EXPECT_NE(term.CellBackground(11, 20), AnsiBackground(kWindowBackground));
}

TEST_F(FerritRun, HoverOverYesThenClickElsewhereAnswersYes) {
  StartAtCopyQuestion();
  Hover(kYesFirstColumn + 1, kAnswerRow);
  Hover(5, 22);
  Click(1, 5, 22);
  ASSERT_TRUE(term.WaitForTextAt(0, kWindowTopRow, "Имя файла для вывода ?")) << term.ScreenText();
}

TEST_F(FerritRun, OnlyTheLeftButtonAloneAfterAHoverAnswers) {
  StartAtCopyQuestion();
  Click(1, 5, 22);  // before the pointer was on a word
  EXPECT_TRUE(StillAsking("Будем выводить в файл?"));
  Click(1, kYesFirstColumn - 1, kAnswerRow);  // next to "Да", not on it
  EXPECT_TRUE(StillAsking("Будем выводить в файл?"));
  for (int mask : {2, 4, 3, 5, 7}) {  // right, middle and combinations, on "Нет"
    Click(mask, kNoFirstColumn, kAnswerRow);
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
  ASSERT_TRUE(term.WaitForTextAt(0, kWindowTopRow, "Имя файла для вывода ?")) << term.ScreenText();
  term.SendText("copx");
  term.SendKey(TermKey::kBackspace);
  term.SendText("y.txt");
  ASSERT_TRUE(term.WaitForTextAt(0, kWindowTopRow, "Имя файла для вывода ?copy.txt "));
  term.SendKey(TermKey::kEnter);
  ASSERT_TRUE(term.WaitForText("Анализ поверхности диска")) << term.ScreenText();
  struct stat info {};
  EXPECT_EQ(stat((dir / "copy.txt").c_str(), &info), 0);
  EXPECT_EQ(stat((dir / "earlycopy.txt").c_str(), &info), -1);
}

TEST_F(FerritRun, CtrlCAtTheNamePromptEchoesAndEndsWith255) {
  StartAtCopyQuestion();
  Answer(true);
  ASSERT_TRUE(term.WaitForTextAt(0, kWindowTopRow, "Имя файла для вывода ?"));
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
  launch.stdoutFile = dir / "stdout.txt";
  Start(launch);
  PassTitle();
  ASSERT_TRUE(WaitForPrompt(28, "Будем выводить в файл?"));
  Answer(false);
  PassEmptyDrive();
  for (int column = 35; column <= 43; ++column)
    EXPECT_EQ(term.CellBackground(column, kSecondLineRow), AnsiBackground(kPromptBackground));
  EXPECT_EQ(term.CellBackground(44, kSecondLineRow), AnsiBackground(kWindowBackground));
  Answer(false);
  EXPECT_EQ(ExitStatus(), 0);
  ExpectTerminalRestored();
  EXPECT_NE(term.ScreenText().find("Новый диск?"), std::string::npos) << term.ScreenText();
  EXPECT_EQ(ReadFile(dir / "stdout.txt"), "");  // "NUL" took the copy
}

TEST_F(FerritRun, NewDiskAsksTheCopyQuestionAgainUnderTheSameTitle) {
  StartAtCopyQuestion();
  Answer(false);
  PassEmptyDrive();
  Answer(true);  // a new disk: the copy question again, the title stays
  ASSERT_TRUE(WaitForPrompt(28, "Будем выводить в файл?")) << term.ScreenText();
  EXPECT_NE(term.RowText(1).find("Ferrit  v1.1"), std::string::npos);
  term.SendCtrl('c');
  EXPECT_EQ(ExitStatus(), 255);
}

TEST_F(FerritRun, NameThatCannotBeCreatedIsReportedAndTheQuestionComesAgain) {
  StartAtCopyQuestion();
  Answer(true);
  ASSERT_TRUE(term.WaitForText("Имя файла для вывода ?"));
  term.SendText("no/such/dir/copy.txt\r");
  ASSERT_TRUE(term.WaitForTextAt(0, kWindowTopRow, "Файл не создан: ошибка DOS 3 (путь не найден)"))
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
  EXPECT_EQ(term.RowText(kWindowTopRow).find("Мышка не установлена"), 0u);
  EXPECT_FALSE(term.ModeOn(1000));
  EXPECT_FALSE(term.ModeOn(1003));
  // Bright colours stay bright on 8 colours: light red as bold red.
  EXPECT_EQ(term.CellForeground(35, 1), AnsiForeground(kTitleColour & 7));
  EXPECT_TRUE(term.CellBold(35, 1));
  EXPECT_EQ(term.CellBackground(35, 1), AnsiBackground(kTitleBackground));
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
    EXPECT_NE(StderrText().find("at least 80 x 25"), std::string::npos) << StderrText();
  }
}

TEST_F(FerritRun, LargerAndResizedTerminalIsRedrawn) {
  TermLaunch launch = Launch();
  launch.columns = 100;
  launch.rows = 30;
  Start(launch);
  ASSERT_TRUE(term.WaitForText("Нажми кнопку мышки"));
  EXPECT_EQ(term.CellBackground(79, 24), AnsiBackground(kTitleBackground));
  // A pointer beyond the 80 x 25 screen is held at its edge: row 24.
  Click(1, 95, 28);
  ASSERT_TRUE(WaitForPrompt(28, "Будем выводить в файл?"));
  // The pointer shows there: green (with grey) inverted is magenta.
  EXPECT_EQ(term.CellBackground(79, 24), AnsiBackground(kTitleBackground ^ 7));
  term.Resize(90, 28);
  ASSERT_TRUE(term.WaitQuiet(300));
  ASSERT_TRUE(WaitForPrompt(28, "Будем выводить в файл?")) << term.ScreenText();
  EXPECT_NE(term.RowText(1).find("Ferrit  v1.1"), std::string::npos) << term.ScreenText();
  Answer(true);
  ASSERT_TRUE(term.WaitForText("Имя файла для вывода ?"));
}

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
  EXPECT_EQ(stat((dir / "отчёт" + std::string(61, 'n')).c_str(), &info), 0);
}

TEST_F(FerritRun, EmptyNameWhileStandardOutputIsTheTerminalIsDiscarded) {
  TermLaunch launch = Launch();
  launch.stdoutFile.clear();  // standard output is the terminal itself
  launch.stdinFile.clear();
  Start(launch);
  PassTitle();
  ASSERT_TRUE(WaitForPrompt(28, "Будем выводить в файл?"));
  Answer(true);
  ASSERT_TRUE(term.WaitForText("Имя файла для вывода ?"));
  term.SendKey(TermKey::kEnter);
  PassEmptyDrive();
  // The renderer never writes a run of 512 blanks; the copy would have.
  EXPECT_EQ(term.RawOutput().find(std::string(512, ' ')), std::string::npos);
}

}  // namespace
