#include "oxset/key_spelling.h"

#include <algorithm>
#include <array>

#include "oxset/key_notation.h"

namespace {

constexpr std::size_t kCodes = 256;
using SpellingLists = std::array<std::vector<std::string>, kCodes>;

// For every code that ParseKey gives, its spellings in the order a reader
// would choose them: a character as itself, a caret letter, a key name,
// shift and ctrl with a name, ctrl with a letter, a character after a
// prefix. ';' is never a key: it begins a comment.
SpellingLists ParsedSpellings() {
  SpellingLists lists;
  for (int c = '0'; c <= 'Z'; ++c) {
    if (c != ';')
      lists[static_cast<std::size_t>(c)].push_back(std::string(1, static_cast<char>(c)));
  }
  for (int c = 'A'; c <= 'Z'; ++c) {
    lists[static_cast<std::size_t>(c - 64)].push_back(std::string("^") + static_cast<char>(c));
  }
  for (const KeyName& key : kKeyNameTable) lists[key.plain].push_back(std::string(key.name));
  for (const KeyName& key : kKeyNameTable) lists[key.shift].push_back("S-" + std::string(key.name));
  for (const KeyName& key : kKeyNameTable) lists[key.ctrl].push_back("C-" + std::string(key.name));
  for (int c = 'A'; c <= 'Z'; ++c) {
    lists[static_cast<std::size_t>(c - 64)].push_back(std::string("C-") + static_cast<char>(c));
  }
  // A prefix does nothing to a character, but after one even '=' is a key
  // in a DEF statement: S-= is 61.
  for (int c = '0'; c <= '@'; ++c) {
    if (c != ';')
      lists[static_cast<std::size_t>(c)].push_back(std::string("S-") + static_cast<char>(c));
  }
  return lists;
}

// The readable spelling stays first; the others follow from the shortest.
void OrderSpellings(std::vector<std::string>& spellings) {
  if (spellings.size() < 2) return;
  std::stable_sort(spellings.begin() + 1, spellings.end(),
                   [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
}

struct SpellingTable {
  SpellingLists first, follow, confirm;
};

SpellingTable BuildSpellings() {
  const SpellingLists parsed = ParsedSpellings();
  SpellingTable table;
  for (std::size_t code = 0; code < kCodes; ++code) {
    // In a DEF statement "=" ends the key list before a key is read.
    for (const std::string& spelling : parsed[code]) {
      if (spelling != "=") table.first[code].push_back(spelling);
    }
    table.confirm[code] = parsed[code];
    // A later key is stored folded: the codes that fold to this one, this
    // code itself first.
    const auto byte = static_cast<std::uint8_t>(code);
    if (FoldFollowKey(byte) == byte) table.follow[code] = table.first[code];
    for (std::size_t other = 0; other < kCodes; ++other) {
      if (other == code || FoldFollowKey(static_cast<std::uint8_t>(other)) != byte) continue;
      for (const std::string& spelling : parsed[other]) {
        if (spelling != "=") table.follow[code].push_back(spelling);
      }
    }
    OrderSpellings(table.first[code]);
    OrderSpellings(table.follow[code]);
    OrderSpellings(table.confirm[code]);
  }
  return table;
}

const char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

const std::vector<std::string>& KeySpellings(std::uint8_t code, KeyPlace place) {
  static const SpellingTable table = BuildSpellings();
  switch (place) {
    case KeyPlace::First:
      return table.first[code];
    case KeyPlace::Follow:
      return table.follow[code];
    case KeyPlace::Confirm:
      break;
  }
  return table.confirm[code];
}

std::string KeyText(std::uint8_t code, KeyPlace place) {
  const std::vector<std::string>& spellings = KeySpellings(code, place);
  if (!spellings.empty()) return spellings.front();
  return std::string("<") + kHexDigits[code >> 4] + kHexDigits[code & 15] + ">";
}

std::string SequenceText(const unsigned char* keys, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ' ';
    text += KeyText(keys[i], i == 0 ? KeyPlace::First : KeyPlace::Follow);
  }
  return text;
}
