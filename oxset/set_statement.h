// The SET statement: insert mode, backups, the confirmation key, the default
// extension, the margins and the tab stops of the EnvironmentBlock.
#pragma once

#include <cstdint>

// Applies the rest of a SET line (the statement word is gone).
void ParseSetStatement();
// "=" and YES/TRUE (255) or NO/FALSE (0); both parts are needed.
bool ReadBoolean(std::uint8_t& value);
// A decimal or $hex number 0..255 with an optional sign, and the one
// character after it.
bool ReadNumber(std::uint8_t& value);
