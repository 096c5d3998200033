#include "common/runtime_error.h"

#include <cstdio>

#include "common/console.h"
#include "common/program_exit.h"

namespace {

RunTimeErrorWriter reportWriter = nullptr;
std::string lastReport;
bool reporting = false;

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

void RunTimeError(int code, std::string_view place) {
  // A failure while the report itself is written (a console that is gone)
  // ends the program with the first code.
  static int firstCode = 0;
  if (reporting) ExitProgram(firstCode);
  reporting = true;
  firstCode = code;
  lastReport = RunTimeErrorText(code, place);
  if (reportWriter != nullptr) {
    reportWriter(lastReport);
  } else {
    ConsoleWrite(lastReport);
  }
  ExitProgram(code);
}

void SetRunTimeErrorWriter(RunTimeErrorWriter writer) {
  reportWriter = writer;
}

const std::string& LastRunTimeErrorText() {
  return lastReport;
}
