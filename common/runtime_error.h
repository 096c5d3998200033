// The run-time error report: a console or file operation that fails outside
// the openings a program checks itself ends the program at once with
//   Runtime error NNN at PLACE.<CR><LF>
// on standard output (or where the program routes it) and exit status NNN.
#pragma once

#include <string>
#include <string_view>

// Codes the programs meet besides DOS error numbers.
inline constexpr int kErrorReadPastEnd = 100;    // a read delivered fewer bytes than asked
inline constexpr int kErrorDiskWrite = 101;      // a write stored fewer bytes than asked
inline constexpr int kErrorFileNotOpen = 103;    // write to a file that is not open
inline constexpr int kErrorInvalidNumber = 106;  // a typed number is not a number
inline constexpr int kErrorHeapOverflow = 203;   // no memory

// The report's text for `code` and `place`, line end included.
std::string RunTimeErrorText(int code, std::string_view place);

// Writes the report and ends the program through ExitProgram(code).
[[noreturn]] void RunTimeError(int code, std::string_view place);

// Checks the outcome of a file or console operation: 0 passes, any other
// code ends the program with the report.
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
