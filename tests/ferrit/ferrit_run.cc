#include "tests/ferrit/ferrit_run.h"

#include "tests/support/whole_file.h"

namespace {

// PC colour order to the terminal's ANSI order.
constexpr int kAnsiOfPc[] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

int AnsiForeground(int pcColour) {
  return kAnsiOfPc[pcColour & 7] + (pcColour & 8);
}

int AnsiBackground(int pcColour) {
  return kAnsiOfPc[pcColour & 7];
}

TermLaunch FerritRun::Launch(std::vector<std::string> arguments) const {
  TermLaunch launch;
  launch.program = FERRIT_BINARY;
  launch.arguments = std::move(arguments);
  launch.workingDirectory = dir.Path();
  launch.stdinFile = "/dev/null";
  launch.stderrFile = StderrPath();
  return launch;
}

void FerritRun::Start(const TermLaunch& launch) {
  std::string error;
  ASSERT_TRUE(term.Start(launch, &error)) << error;
}

std::string FerritRun::StderrText() const {
  return ReadFile(StderrPath());
}

int FerritRun::RunToEnd(std::vector<std::string> arguments, std::string& out) {
  TermLaunch launch = Launch(std::move(arguments));
  launch.stdoutFile = dir / "stdout.txt";
  TermSession session;
  std::string error;
  EXPECT_TRUE(session.Start(launch, &error)) << error;
  int status = -1;
  EXPECT_TRUE(session.WaitExit(status));
  EXPECT_FALSE(session.AltScreen());
  out = ReadFile(launch.stdoutFile);
  return status;
}

void FerritRun::PassTitle() {
  ASSERT_TRUE(term.WaitForText("Нажми кнопку мышки")) << term.ScreenText();
  Click(1, kIdleColumn, kIdleRow);
}

void FerritRun::StartAtCopyQuestion(std::vector<std::string> arguments) {
  ASSERT_NO_FATAL_FAILURE(StartWith(std::move(arguments)));
  ASSERT_NO_FATAL_FAILURE(PassTitle());
  ASSERT_TRUE(WaitForPrompt(28, "Будем выводить в файл?")) << term.ScreenText();
}

bool FerritRun::WaitForPrompt(int column, std::string_view question) {
  return term.WaitForTextAt(column, kQuestionRow, question) &&
         term.WaitForTextAt(kYesFirstColumn, kAnswerRow, "Да             Нет") &&
         term.WaitQuiet(100);
}

void FerritRun::Click(int mask, int column, int row) {
  ASSERT_TRUE(term.MouseButtons(mask, column, row));
  ASSERT_TRUE(term.MouseButtons(0, column, row));
}

void FerritRun::Hover(int column, int row) {
  ASSERT_TRUE(term.MouseButtons(0, column, row));
}

void FerritRun::Answer(bool yes) {
  Click(1, yes ? kYesFirstColumn : kNoFirstColumn + 1, kAnswerRow);
}

void FerritRun::AnswerWhenAsked(std::string_view question, bool yes) {
  ASSERT_TRUE(term.WaitForText(question)) << term.ScreenText();
  Answer(yes);
}

bool FerritRun::StillAsking(std::string_view question) {
  term.WaitQuiet(300);
  return term.RowText(kQuestionRow).find(question) != std::string::npos && term.Running();
}

void FerritRun::TypeNumbers(std::string_view line) {
  ASSERT_TRUE(term.WaitForText("N сектора ?")) << term.ScreenText();
  term.SendText(std::string(line) + "\r");
}

void FerritRun::PassEmptyDrive() {
  ASSERT_NO_FATAL_FAILURE(TypeNumbers("1 0 0"));
  ASSERT_NO_FATAL_FAILURE(AnswerWhenAsked("Повторить чтение ?", false));
  ASSERT_TRUE(term.WaitForText("выход - правая")) << term.ScreenText();
  Click(2, kIdleColumn, kIdleRow);
  ASSERT_NO_FATAL_FAILURE(AnswerWhenAsked("Читать с нового сектора ?", false));
  ASSERT_TRUE(WaitForPrompt(34, "Новый диск?")) << term.ScreenText();
}

void FerritRun::EndRun(int status) {
  ASSERT_TRUE(term.WaitForText("Следующий левая кнопка мыши, выход - правая")) << term.ScreenText();
  Click(2, kIdleColumn, kIdleRow);
  ASSERT_NO_FATAL_FAILURE(AnswerWhenAsked("Читать с нового сектора ?", false));
  ASSERT_NO_FATAL_FAILURE(AnswerWhenAsked("Новый диск?", false));
  EXPECT_EQ(ExitStatus(), status);
}

int FerritRun::ExitStatus() {
  int status = -1;
  EXPECT_TRUE(term.WaitExit(status)) << term.ScreenText();
  return status;
}

void FerritRun::ExpectTerminalRestored() {
  EXPECT_FALSE(term.ModeOn(1003));
  EXPECT_FALSE(term.ModeOn(1000));
  EXPECT_FALSE(term.ModeOn(1006));
  EXPECT_FALSE(term.AltScreen());
  EXPECT_TRUE(term.CursorVisible());
}

bool FerritRun::ScreenHas(std::string_view text) const {
  return term.ScreenText().find(text) != std::string::npos;
}
