#include "oxset/line_scanner.h"

#include <string>

#include "common/console.h"

BoundedString<255> CurrentLine;
std::size_t LinePos = 0;

bool TakeEither(std::string_view first, std::string_view second) {
  return TakeWord(first) || TakeWord(second);
}

void ReportSkipped(const BoundedString<255>& message) {
  std::string text = ":   Err:  ";
  text += message.View();
  text += "! Skipped.\r\n";
  text += RestOfLine();
  text += "\r\n";
  ConsoleWrite(text);
}
