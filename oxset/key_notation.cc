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

// For every character, the first KeyNameTable row whose name begins with it,
// or kKeyNameCount: the search starts there.
constexpr std::array<std::uint8_t, 256> FirstKeyNames() {
  std::array<std::uint8_t, 256> first{};
  for (std::size_t c = 0; c < first.size(); ++c) {
    first[c] = static_cast<std::uint8_t>(kKeyNameCount);
    for (std::size_t i = kKeyNameCount; i-- > 0;) {
      if (static_cast<unsigned char>(kKeyNameTable[i].name[0]) == c)
        first[c] = static_cast<std::uint8_t>(i);
    }
  }
  return first;
}
constexpr std::array<std::uint8_t, 256> kFirstKeyName = FirstKeyNames();

// For every row, the next row whose name begins with the same character, or
// kKeyNameCount: the search goes along these.
constexpr std::array<std::uint8_t, kKeyNameCount> NextKeyNames() {
  std::array<std::uint8_t, kKeyNameCount> next{};
  for (std::size_t i = 0; i < kKeyNameCount; ++i) {
    next[i] = static_cast<std::uint8_t>(kKeyNameCount);
    for (std::size_t j = kKeyNameCount; j-- > i + 1;) {
      if (kKeyNameTable[j].name[0] == kKeyNameTable[i].name[0])
        next[i] = static_cast<std::uint8_t>(j);
    }
  }
  return next;
}
constexpr std::array<std::uint8_t, kKeyNameCount> kNextKeyName = NextKeyNames();

// The chain of every character visits exactly the rows whose name begins
// with it, in table order: the search finds the first match, as a walk over
// the whole table would.
constexpr bool ChainsFollowTheTable() {
  for (std::size_t c = 0; c < kFirstKeyName.size(); ++c) {
    std::size_t at = kFirstKeyName[c];
    for (std::size_t i = 0; i < kKeyNameCount; ++i) {
      if (static_cast<unsigned char>(kKeyNameTable[i].name[0]) != c) continue;
      if (at != i) return false;
      at = kNextKeyName[i];
    }
    if (at != kKeyNameCount) return false;
  }
  return true;
}
static_assert(ChainsFollowTheTable());

}  // namespace

bool LookupKeyName(bool shift, bool ctrl, std::uint8_t& code) {
  if (RestIsEmpty()) return false;
  const char first = RestChar(0);
  for (std::size_t i = kFirstKeyName[static_cast<unsigned char>(first)]; i < kKeyNameCount;
       i = kNextKeyName[i]) {
    const KeyName& key = kKeyNameTable[i];
    if (TakeMatchedWord(key.name)) {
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
