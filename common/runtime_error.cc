#include "common/runtime_error.h"

#include <cstdio>

#include "common/console.h"
#include "common/program_exit.h"

namespace {

constexpr std::string_view kConsolePlace = "ConsoleWrite";

RunTimeErrorWriter reportWriter = nullptr;
std::string lastReport;
bool reported = false;
int reportedCode = 0;

}  // namespace

std::string RunTimeErrorText(int code, std::string_view place) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d", code % 1000);
  std::string text = "Runtime error ";
  text += digits;
  text += " at ";
  text += place;
  text += ".\r\n";
  return text;
}

bool ReportRunTimeError(int code, std::string_view place) {
  if (reported) return false;
  if (ConsoleError() != 0) {
    code = ConsoleError();
    place = kConsolePlace;
  }
  reported = true;
  reportedCode = code;
  lastReport = RunTimeErrorText(code, place);
  if (reportWriter != nullptr) {
    reportWriter(lastReport);
  } else {
    // The report is tried once even on a console that failed; should it
    // fail too, the run still ends with the first code.
    ConsoleResume();
    ConsoleWrite(lastReport);
  }
  return false;
}

bool ReportConsoleFailure() {
  return ReportRunTimeError(ConsoleError(), kConsolePlace);
}

int RunTimeErrorCode() {
  return reportedCode;
}

void ResetRunTimeError() {
  reported = false;
  reportedCode = 0;
}

void RunTimeError(int code, std::string_view place) {
  ReportRunTimeError(code, place);
  ConsoleFlush();
  ExitProgram(reportedCode);
}

void SetRunTimeErrorWriter(RunTimeErrorWriter writer) {
  reportWriter = writer;
}

const std::string& LastRunTimeErrorText() {
  return lastReport;
}
