#include "oxset/line_scanner.h"

#include <string>

#include "common/console.h"

BoundedString<255> CurrentLine;
std::size_t LinePos = 0;
void (*StatementSkipped)(std::string_view message) = nullptr;

void ReportSkipped(const BoundedString<255>& message) {
  std::string text = ":   Err:  ";
  text += message.View();
  text += "! Skipped.\r\n";
  text += RestOfLine();
  text += "\r\n";
  ConsoleWrite(text);
  if (StatementSkipped != nullptr) StatementSkipped(message.View());
}
