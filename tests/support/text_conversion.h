// Text conversion by the C library's iconv, as an independent reference for
// the programs' own code-page tables.
#pragma once

#include <string>
#include <string_view>

// Converts `in` from one character set to another ("CP866", "KOI8-R",
// "UTF-8", ...). False, with `out` unchanged, when iconv lacks either set or
// meets a character it cannot convert.
bool ConvertText(const char* from, const char* to, std::string_view in, std::string& out);
