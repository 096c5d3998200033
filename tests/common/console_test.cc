#include "common/console.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "common/ctrl_break.h"
#include "common/program_exit.h"
#include "common/runtime_error.h"

TEST(RunTimeError, ReportTextHasThreeDigitsAndCrLf) {
  EXPECT_EQ(RunTimeErrorText(3, "OpenOutput"), "Runtime error 003 at OpenOutput.\r\n");
  EXPECT_EQ(RunTimeErrorText(101, "AppendConfiguration"),
            "Runtime error 101 at AppendConfiguration.\r\n");
}

TEST(RunTimeError, EndsWithTheCodeAsExitStatus) {
  EXPECT_EXIT(RunTimeError(106, "ReadNumber"), testing::ExitedWithCode(106), "");
}

TEST(RunTimeError, GoesThroughTheWriterThatWasSet) {
  EXPECT_EXIT(
      {
        SetRunTimeErrorWriter([](std::string_view text) {
          std::fprintf(stderr, "screen:%.*s", static_cast<int>(text.size()), text.data());
        });
        RunTimeError(101, "Viewer");
      },
      testing::ExitedWithCode(101), "screen:Runtime error 101 at Viewer");
}

TEST(ProgramExit, HooksRunNewestFirst) {
  EXPECT_EXIT(
      {
        AddExitHook([] { std::fputs("first\n", stderr); });
        AddExitHook([] { std::fputs("second ", stderr); });
        ExitProgram(7);
      },
      testing::ExitedWithCode(7), "second first");
}

TEST(Console, NumbersAreRightAligned) {
  EXPECT_EQ(FormatNumber(12, 5), "   12");
  EXPECT_EQ(FormatNumber(123456, 2), "123456");
  EXPECT_EQ(FormatNumber(-3, 3), " -3");
  EXPECT_EQ(FormatNumber(0, 0), "0");
}

TEST(Console, WriteToAFullDeviceIsError101) {
  EXPECT_EXIT(
      {
        if (freopen("/dev/full", "w", stdout) == nullptr) std::_Exit(1);
        ConsoleWrite("text");
        ConsoleLineEnd();
        ExitProgram(0);
      },
      testing::ExitedWithCode(101), "");
}

TEST(CtrlBreak, RunsTheActionsNewestFirstAndEndsWith255) {
  EXPECT_EXIT(
      {
        InstallBreakHandler([] { (void)!write(STDERR_FILENO, "cleaned up", 10); });
        InstallBreakHandler([] { (void)!write(STDERR_FILENO, "restored, ", 10); });
        raise(SIGINT);
        std::_Exit(0);
      },
      testing::ExitedWithCode(kBreakExitStatus), "restored, cleaned up");
}
