// Checks of the harness itself against a shell, so that a failing Ferrit
// test points at Ferrit and not at the emulator glue.
#include "tests/ferrit/term_harness/term_harness.h"

#include <gtest/gtest.h>

namespace {

TermLaunch Shell(const std::string& script) {
  TermLaunch launch;
  launch.program = "/bin/sh";
  launch.arguments = {"-c", script};
  return launch;
}

TEST(TermHarness, ReadsTextColoursAndExitStatus) {
  TermSession term;
  ASSERT_TRUE(term.Start(Shell("printf '\\033[2;5H\\033[91;44mЖ☺\\033[0m ok'; exit 7")));
  ASSERT_TRUE(term.WaitForTextAt(4, 1, "Ж☺ ok"));
  EXPECT_EQ(term.CellChar(4, 1), U'Ж');
  EXPECT_EQ(term.CellUtf8(5, 1), "☺");
  EXPECT_EQ(term.CellForeground(4, 1), 9);
  EXPECT_EQ(term.CellBackground(4, 1), 4);
  EXPECT_EQ(term.CellForeground(7, 1), kDefaultColour);
  int status = -1;
  ASSERT_TRUE(term.WaitExit(status));
  EXPECT_EQ(status, 7);
}

TEST(TermHarness, SplitsPrivateModesAndSendsSgrMouse) {
  TermSession term;
  // The shell turns on SGR and any-event tracking in one sequence, then
  // echoes what the mouse sends, byte by byte, as octal.
  ASSERT_TRUE(term.Start(
      Shell("stty raw -echo; printf '\\033[?1006;1003hready'; "
            "head -c 19 | od -An -c | tr -d ' \\n'; printf '\\033[?1003l'; printf '.end'")));
  ASSERT_TRUE(term.WaitForText("ready"));
  EXPECT_TRUE(term.ModeOn(1006));
  EXPECT_TRUE(term.ModeOn(1003));
  EXPECT_TRUE(term.MouseMove(2, 1));        // 10 bytes: ESC [ < 3 5 ; 3 ; 2 M
  EXPECT_TRUE(term.MouseButtons(1, 2, 1));  // 9 bytes: ESC [ < 0 ; 3 ; 2 M
  ASSERT_TRUE(term.WaitForText(".end"));
  EXPECT_NE(term.ScreenText().find("033[<35;3;2M033[<0;3;2M"), std::string::npos)
      << term.ScreenText();
  EXPECT_FALSE(term.ModeOn(1003));
  int status = -1;
  EXPECT_TRUE(term.WaitExit(status));
}

TEST(TermHarness, RefusesMouseEventsTheProgramDidNotAskFor) {
  TermSession term;
  ASSERT_TRUE(term.Start(Shell("printf '\\033[?1000hx'; sleep 5")));
  ASSERT_TRUE(term.WaitForText("x"));
  EXPECT_FALSE(term.MouseMove(3, 3));     // needs 1003
  EXPECT_TRUE(term.MousePress(1, 3, 3));  // 1000 is enough
  EXPECT_TRUE(term.MouseRelease(1, 3, 3));
  term.Signal(SIGTERM);
  int status = -1;
  ASSERT_TRUE(term.WaitExit(status));
  EXPECT_EQ(status, 128 + SIGTERM);
}

TEST(TermHarness, ResizeReachesTheProgram) {
  TermSession term;
  ASSERT_TRUE(term.Start(Shell(
      "stty size; trap 'stty size; exit 0' WINCH; echo armed; while :; do sleep 0.05; done")));
  ASSERT_TRUE(term.WaitForText("armed"));
  EXPECT_NE(term.ScreenText().find("25 80"), std::string::npos);
  term.Resize(100, 30);
  ASSERT_TRUE(term.WaitForText("30 100"));
}

}  // namespace
