#include "oxset/key_notation.h"

#include <array>
#include <cstddef>

#include "oxset/line_scanner.h"

namespace {

constexpr std::uint8_t kFoldLimit = 32;  // codes 0..32 are raised by 64

// Whether the first '-' of the rest stands second or third: a prefix.
bool PrefixDashFollows() {
  const std::string_view rest = RestOfLine();
  if (rest.empty() || rest[0] == '-') return false;
  return (rest.size() > 1 && rest[1] == '-') || (rest.size() > 2 && rest[2] == '-');
}

}  // namespace

// Key -> [ prefix "-" ] ( KeyName | "^" letter | "0".."@" | "A".."Z" )
bool ParseKey(std::uint8_t& code) {
  SkipBlanks();
  if (RestIsEmpty()) return false;

  bool shift = false;
  bool ctrl = false;
  if (PrefixDashFollows()) {
    if (RestChar(0) == 'S') {
      shift = true;
      TakeWord("S");
    }
    if (!RestIsEmpty() && RestChar(0) == 'C') {
      ctrl = true;
      TakeWord("C");
    }
    const std::size_t cut = RestOfLine().find('-');
    if (cut != std::string_view::npos) ConsumeLine(cut + 1);
    SkipBlanks();
    if (RestIsEmpty()) return false;
  }

  if (LookupKeyName(shift, ctrl, code)) return true;

  char c = RestChar(0);
  if (c == '^') return ParseCaretKey(code);
  if (c >= '0' && c <= '@') {
    code = static_cast<std::uint8_t>(c);
  } else if (c >= 'A' && c <= 'Z') {
    code = static_cast<std::uint8_t>(ctrl ? c - 64 : c);
  } else {
    return false;
  }
  ConsumeLine(1);
  SkipBlanks();
  return true;
}

constexpr bool KeyNamesFitWords() {
  for (const KeyName& key : kKeyNameTable) {
    if (key.name.empty() || key.name.size() > kWordCapacity) return false;
  }
  return true;
}
static_assert(KeyNamesFitWords());

namespace {

constexpr std::size_t kKeyNameCount = std::size(kKeyNameTable);

// The first character of every KeyNameTable name, in table order, so that
// the look-up passes over the names without reading each one.
constexpr std::array<char, kKeyNameCount> KeyNameInitials() {
  std::array<char, kKeyNameCount> initials{};
  for (std::size_t i = 0; i < kKeyNameCount; ++i) initials[i] = kKeyNameTable[i].name[0];
  return initials;
}
constexpr std::array<char, kKeyNameCount> kKeyNameInitials = KeyNameInitials();

// Whether any name begins with the character: a letter or digit key that
// begins none (most of them) is no name at once.
constexpr std::array<bool, 256> NameMayStart() {
  std::array<bool, 256> table{};
  for (char initial : kKeyNameInitials) table[static_cast<unsigned char>(initial)] = true;
  return table;
}
constexpr std::array<bool, 256> kNameMayStart = NameMayStart();

}  // namespace

bool LookupKeyName(bool shift, bool ctrl, std::uint8_t& code) {
  if (RestIsEmpty()) return false;
  const char first = RestChar(0);
  if (!kNameMayStart[static_cast<unsigned char>(first)]) return false;
  for (std::size_t i = 0; i < kKeyNameCount; ++i) {
    if (kKeyNameInitials[i] == first && TakeMatchedWord(kKeyNameTable[i].name)) {
      const KeyName& key = kKeyNameTable[i];
      code = ctrl ? key.ctrl : shift ? key.shift : key.plain;
      return true;
    }
  }
  return false;
}

bool ParseCaretKey(std::uint8_t& code) {
  if (RestOfLine().size() < 2) return false;
  char letter = RestChar(1);
  bool valid = RestChar(0) == '^' && letter >= 'A' && letter <= 'Z';
  ConsumeLine(2);
  SkipBlanks();
  if (!valid) return false;
  code = static_cast<std::uint8_t>(letter - 64);
  return true;
}

std::uint8_t FoldFollowKey(std::uint8_t code) {
  if (code >= 'a' && code <= 'z') code = static_cast<std::uint8_t>(code - 32);
  if (code <= kFoldLimit) code = static_cast<std::uint8_t>(code + 64);
  return code;
}
