// Console output on standard output. Lines end in CR LF on every host.
// When standard output is a console (a terminal) every write goes out at
// once; to a file, a pipe or another device the text is gathered and written
// in blocks, the last of them by ConsoleFlush, which a program calls before
// it ends.
//
// A failed write breaks the console: what was gathered is dropped, nothing
// more is written, and ConsoleError keeps the failure until the program
// reports it (CheckConsole in runtime_error.h). The console itself never ends
// the program.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

extern int ConsoleFailure;

// The block gathered for a file or a pipe, and whether standard output is
// known to be one (0), a console (1) or not yet looked at (-1). Kept here for
// ConsoleWrite's common case, which the compiler takes for every line.
inline constexpr std::size_t kConsoleBlockSize = 8192;
extern char ConsolePending[kConsoleBlockSize];
extern std::size_t ConsolePendingLength;
extern int ConsoleDeviceState;

// ConsoleWrite for every case: a console, a full block, a broken console.
void ConsoleWriteOut(std::string_view text);

// Writes the bytes as they are.
inline void ConsoleWrite(std::string_view text) {
  // The common case: the text fits in what is left of the block.
  if (ConsoleFailure == 0 && ConsoleDeviceState == 0 &&
      text.size() < kConsoleBlockSize - ConsolePendingLength) {
    std::memcpy(ConsolePending + ConsolePendingLength, text.data(), text.size());
    ConsolePendingLength += text.size();
    return;
  }
  ConsoleWriteOut(text);
}
void ConsoleWrite(char c);
// CR LF.
void ConsoleLineEnd();
// Writes out what is gathered; a no-op for a console.
void ConsoleFlush();

// 0 while every write went out; after a failed one its run-time error code:
// 101 for a device or disk that is full, else the DOS error number. Read
// once a line by the compiler, hence inline.
inline int ConsoleError() {
  return ConsoleFailure;
}
// Takes a broken console back into use: the next write is tried again.
void ConsoleResume();

// Formats `number` right-aligned in `width` columns, as Pascal's Write(n:width).
std::string FormatNumber(long number, int width);
