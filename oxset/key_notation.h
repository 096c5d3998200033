// The key notation of the DefinitionFile: key names with their shift and ctrl
// codes, S-/C- prefixes, caret letters, digits and letters, each read from the
// front of the current line into a one-byte key code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct KeyName {
  std::string_view name;  // at most six characters
  std::uint8_t plain;
  std::uint8_t shift;
  std::uint8_t ctrl;
};

// Names that begin with another name stand ahead of it: the first match wins.
inline constexpr KeyName kKeyNameTable[] = {
    {"ESC", 27, 27, 27},       {"F10", 210, 222, 234},    {"F11", 211, 223, 235},
    {"F12", 212, 224, 236},    {"F1", 201, 213, 225},     {"F2", 202, 214, 226},
    {"F3", 203, 215, 227},     {"F4", 204, 216, 228},     {"F5", 205, 217, 229},
    {"F6", 206, 218, 230},     {"F7", 207, 219, 231},     {"F8", 208, 220, 232},
    {"F9", 209, 221, 233},     {"TAB", 237, 238, 237},    {"BACKSP", 127, 127, 239},
    {"ENTER", 192, 192, 240},  {"LEFT", 193, 197, 241},   {"RIGHT", 194, 198, 242},
    {"DOWN", 195, 199, 243},   {"UP", 196, 200, 244},     {"HOME", 197, 197, 245},
    {"END", 198, 198, 246},    {"PGDN", 199, 199, 247},   {"PGUP", 200, 200, 248},
    {"DELETE", 249, 249, 249}, {"DEL", 249, 249, 249},    {"INSERT", 250, 250, 250},
    {"INS", 250, 250, 250},    {"RUBOUT", 127, 127, 127}, {"RUB", 127, 127, 127},
    {"LAT", 251, 251, 251},    {"CAPS", 252, 252, 252},   {"PAUSE", 253, 253, 253},
    {"BREAK", 254, 254, 254},
};
static_assert(std::size(kKeyNameTable) == 34);

// No name begins with a name above it: that shorter name would match first
// and the longer one could never be read.
constexpr bool LongerNamesStandFirst() {
  for (std::size_t i = 0; i < std::size(kKeyNameTable); ++i) {
    for (std::size_t j = i + 1; j < std::size(kKeyNameTable); ++j) {
      if (kKeyNameTable[j].name.starts_with(kKeyNameTable[i].name)) return false;
    }
  }
  return true;
}
static_assert(LongerNamesStandFirst());

// Reads one key from the front of the rest of the line. On false the code is
// unchanged, though a prefix or the two characters of a bad caret key may be
// taken.
bool ParseKey(std::uint8_t& code);
// A KeyNameTable name at the front of the rest of the line, with ctrl before
// shift.
bool LookupKeyName(bool shift, bool ctrl, std::uint8_t& code);
// '^' and a letter A-Z; takes the two characters even when they are no key.
bool ParseCaretKey(std::uint8_t& code);
// The code a second or later key of a sequence is stored as: 1-26 become the
// letters, 27 becomes 91; a-z count as A-Z.
std::uint8_t FoldFollowKey(std::uint8_t code);
