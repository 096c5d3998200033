// The run-time error report: a console or file operation that fails outside
// the openings a program checks itself ends the run with
//   Runtime error NNN at PLACE.<CR><LF>
// on standard output (or where the program routes it) and exit status NNN.
//
// A run ends either on its way back: ReportRunTimeError, IoSucceeded and
// CheckConsole write the report and answer false, every caller returns, and
// the program ends with RunTimeErrorCode(); or at once: RunTimeError and
// CheckIo end the process.
#pragma once

#include <string>
#include <string_view>

#include "common/console.h"
#include "common/error_codes.h"

// The report's text for `code` and `place`, line end included.
std::string RunTimeErrorText(int code, std::string_view place);

// Writes the report of the run's first failure and answers false. A failed
// console write that has not been reported yet came first: its report
// ("at ConsoleWrite") is written instead. After the first report nothing
// more is reported.
bool ReportRunTimeError(int code, std::string_view place);

// Checks the outcome of a file or console operation: 0 passes (true), any
// other code is reported (false).
inline bool IoSucceeded(int code, std::string_view place) {
  return code == 0 || ReportRunTimeError(code, place);
}

// True while every console write went out; else the report of the failed
// one (ReportConsoleFailure), and false.
bool ReportConsoleFailure();
inline bool CheckConsole() {
  return ConsoleError() == 0 || ReportConsoleFailure();
}

// The code of the report written in this run, 0 if none: the exit status.
int RunTimeErrorCode();

// Forgets the report of an earlier run in the same process.
void ResetRunTimeError();

// Ends the program at once: the report as by ReportRunTimeError, the console
// flushed, and ExitProgram with the code of the run's first report.
[[noreturn]] void RunTimeError(int code, std::string_view place);

// CheckIo that ends the program at once on a failure.
inline void CheckIo(int code, std::string_view place) {
  if (code != 0) RunTimeError(code, place);
}

// Where the report goes. By default it is written to standard output through
// the console; Ferrit routes it to its screen. The writer gets the whole text.
using RunTimeErrorWriter = void (*)(std::string_view text);
void SetRunTimeErrorWriter(RunTimeErrorWriter writer);

// The text of the last report written in this process, empty if none; a
// program that replaced the writer may show it again once its screen is gone.
const std::string& LastRunTimeErrorText();
