#include "common/console.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "common/ctrl_break.h"
#include "common/program_exit.h"
#include "common/runtime_error.h"
#include "tests/support/temp_dir.h"
#include "tests/support/whole_file.h"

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

TEST(Console, AFailedWriteIsTheRunsFirstFailure) {
  EXPECT_EXIT(
      {
        if (freopen("/dev/full", "w", stdout) == nullptr) std::_Exit(1);
        ConsoleWrite("text");
        ConsoleLineEnd();
        ConsoleFlush();
        if (ConsoleError() != kErrorDiskWrite) std::_Exit(2);
        // A later failure is reported as the console's, and only once.
        if (ReportRunTimeError(kErrorFileNotOpen, "UpdateCommandFile")) std::_Exit(3);
        if (LastRunTimeErrorText() != "Runtime error 101 at ConsoleWrite.\r\n") std::_Exit(4);
        if (ReportRunTimeError(kDosAccessDenied, "Elsewhere")) std::_Exit(5);
        std::_Exit(RunTimeErrorCode());
      },
      testing::ExitedWithCode(101), "");
}

TEST(Console, NothingIsWrittenAfterAFailedWrite) {
  TempDir dir("console-test");
  const std::string path = dir / "out.txt";
  EXPECT_EXIT(
      {
        signal(SIGXFSZ, SIG_IGN);
        if (freopen(path.c_str(), "w", stdout) == nullptr) std::_Exit(1);
        rlimit limit = {};
        getrlimit(RLIMIT_FSIZE, &limit);
        const rlim_t unlimited = limit.rlim_cur;
        limit.rlim_cur = 10;
        setrlimit(RLIMIT_FSIZE, &limit);
        ConsoleWrite("0123456789ABCDEF");
        ConsoleFlush();
        const int first = ConsoleError();
        limit.rlim_cur = unlimited;
        setrlimit(RLIMIT_FSIZE, &limit);
        ConsoleWrite("dropped");
        ConsoleFlush();
        // Until the failure is reported: then the report is written.
        if (CheckConsole()) std::_Exit(2);
        ConsoleFlush();
        std::_Exit(first);
      },
      testing::ExitedWithCode(kErrorDiskWrite), "");
  EXPECT_EQ(ReadFile(path), "0123456789Runtime error 101 at ConsoleWrite.\r\n");
}

TEST(RunTimeError, AReportedFailureEndsTheRunWithItsCode) {
  EXPECT_EXIT(
      {
        if (freopen("/dev/null", "w", stdout) == nullptr) std::_Exit(1);
        if (!IoSucceeded(0, "Nowhere") || RunTimeErrorCode() != 0) std::_Exit(2);
        if (IoSucceeded(kErrorReadPastEnd, "NextLine")) std::_Exit(3);
        if (LastRunTimeErrorText() != "Runtime error 100 at NextLine.\r\n") std::_Exit(4);
        // A second failure on the way back is not reported.
        if (IoSucceeded(kErrorDiskWrite, "Later")) std::_Exit(5);
        std::_Exit(RunTimeErrorCode());
      },
      testing::ExitedWithCode(100), "");
}

TEST(CtrlBreak, ABreakUnderTheGuardIsHandledWhenTheGuardGoes) {
  EXPECT_EXIT(
      {
        InstallBreakHandler([] { (void)!write(STDERR_FILENO, "action", 6); });
        {
          BreakGuard guard;
          raise(SIGINT);
          (void)!write(STDERR_FILENO, "guarded, ", 9);
        }
        std::_Exit(0);
      },
      testing::ExitedWithCode(kBreakExitStatus), "guarded, action");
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
