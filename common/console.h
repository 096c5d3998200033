// Console output on standard output. Lines end in CR LF on every host.
// When standard output is a console (a terminal) every write goes out at
// once; to a file, a pipe or another device the text is gathered and written
// in blocks, and always flushed before the program ends.
#pragma once

#include <string>
#include <string_view>

// Writes the bytes as they are. A failed write ends the program with the
// run-time error report (101 for a short write, else the DOS error number).
void ConsoleWrite(std::string_view text);
void ConsoleWrite(char c);
// CR LF.
void ConsoleLineEnd();
// `number` in decimal, right-aligned in `width` columns (wider numbers in full).
void ConsoleWriteNumber(long number, int width = 0);

// Writes out what is gathered; a no-op for a console.
void ConsoleFlush();

// Formats `number` right-aligned in `width` columns, as Pascal's Write(n:width).
std::string FormatNumber(long number, int width);
