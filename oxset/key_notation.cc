#include "oxset/key_notation.h"

#include "oxset/definition_reader.h"

namespace {

constexpr std::uint8_t kFoldLimit = 32;  // codes 0..32 are raised by 64

}  // namespace

// Key -> [ prefix "-" ] ( KeyName | "^" letter | "0".."@" | "A".."Z" )
bool ParseKey(std::uint8_t& code) {
  SkipBlanks();
  if (CurrentLine.Empty()) return false;

  bool shift = false;
  bool ctrl = false;
  std::size_t dash = CurrentLine.View().find('-');
  if (dash == 1 || dash == 2) {
    if (CurrentLine.StartsWith("S")) {
      shift = true;
      TakeWord("S");
    }
    if (CurrentLine.StartsWith("C")) {
      ctrl = true;
      TakeWord("C");
    }
    std::size_t cut = CurrentLine.View().find('-');
    CurrentLine.Erase(0, cut == std::string_view::npos ? 0 : cut + 1);
    SkipBlanks();
    if (CurrentLine.Empty()) return false;
  }

  if (LookupKeyName(shift, ctrl, code)) return true;

  char c = CurrentLine[0];
  if (c == '^') return ParseCaretKey(code);
  if (c >= '0' && c <= '@') {
    code = static_cast<std::uint8_t>(c);
  } else if (c >= 'A' && c <= 'Z') {
    code = static_cast<std::uint8_t>(ctrl ? c - 64 : c);
  } else {
    return false;
  }
  CurrentLine.Erase(0, 1);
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

bool LookupKeyName(bool shift, bool ctrl, std::uint8_t& code) {
  if (CurrentLine.Empty()) return false;
  const char first = CurrentLine[0];
  for (const KeyName& key : kKeyNameTable) {
    if (key.name[0] == first && TakeMatchedWord(key.name)) {
      code = ctrl ? key.ctrl : shift ? key.shift : key.plain;
      return true;
    }
  }
  return false;
}

bool ParseCaretKey(std::uint8_t& code) {
  if (CurrentLine.Length() < 2) return false;
  char letter = CurrentLine[1];
  bool valid = CurrentLine[0] == '^' && letter >= 'A' && letter <= 'Z';
  CurrentLine.Erase(0, 2);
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
