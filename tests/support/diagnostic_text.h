// OxSet's report of a statement it skips, as the suites expect it after the
// line's progress text: the reason, then what was left of the statement.
#pragma once

#include <string>
#include <string_view>

inline std::string DiagnosticText(std::string_view message, std::string_view rest) {
  return ":   Err:  " + std::string(message) + "! Skipped.\r\n" + std::string(rest) + "\r\n";
}
