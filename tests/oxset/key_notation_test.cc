// ParseKey and FoldFollowKey.
#include "oxset/key_notation.h"

#include <gtest/gtest.h>

#include "oxset/line_scanner.h"
#include "tests/oxset/oxset_test_support.h"

namespace {

// `rest` is checked for failures too, since a failed ParseKey may already have consumed part of
// the line.
struct KeyCase {
  std::string line;
  bool read;
  int code;  // expected code when read
  std::string rest;
};

// Names match at the front without a word boundary, so ESCAPE is ESC with "APE" left, while the
// blank in "F 1" makes it the letter F, 70. Control takes a letter down by 64 (A, 65, becomes 1)
// and leaves a digit alone. With both S and C ahead of the hyphen, C decides: SC-F1 is 225 like
// C-F1. Other prefix characters are dropped, so X-F1 is plain F1.
TEST(ParseKey, Table) {
  const KeyCase cases[] = {
      {"F10", true, 210, ""},
      {"F1", true, 201, ""},
      {"F 1", true, 70, "1"},
      {"F12 X", true, 212, "X"},
      {"DELETE", true, 249, ""},
      {"DEL", true, 249, ""},
      {"INSERT", true, 250, ""},
      {"INS", true, 250, ""},
      {"RUBOUT", true, 127, ""},
      {"RUB", true, 127, ""},
      {"ESCAPE", true, 27, "APE"},
      {"BACKSPACE", true, 127, "ACE"},
      {"E", true, 69, ""},
      {"  F2", true, 202, ""},
      {"S-F1", true, 213, ""},
      {"C-F1", true, 225, ""},
      {"SC-F1", true, 225, ""},
      {"CS-F1", true, 225, ""},
      {"S - F1", true, 213, ""},
      {"S-TAB", true, 238, ""},
      {"C-TAB", true, 237, ""},
      {"S-LEFT", true, 197, ""},
      {"C-LEFT", true, 241, ""},
      {"C-ENTER", true, 240, ""},
      {"S-ENTER", true, 192, ""},
      {"C-BACKSP", true, 239, ""},
      {"C-PGUP", true, 248, ""},
      {"S-F12", true, 224, ""},
      {"C-F12", true, 236, ""},
      {"BREAK", true, 254, ""},
      {"C-A", true, 1, ""},
      {"^A", true, 1, ""},
      {"^Z B", true, 26, "B"},
      {"S-A", true, 65, ""},
      {"C-5", true, 53, ""},
      {"C-Z", true, 26, ""},
      {"X-F1", true, 201, ""},
      {"AS-F1", true, 201, ""},
      {"^-F1", true, 201, ""},
      {"=", true, 61, ""},
      {"@", true, 64, ""},
      {"0", true, 48, ""},
      // Failures: what is gone stays gone.
      {"", false, 0, ""},
      {"   ", false, 0, ""},
      {"^1", false, 0, ""},
      {"^[ X", false, 0, "X"},
      {"^", false, 0, "^"},
      {"-F1", false, 0, "-F1"},
      {"[UP]", false, 0, "[UP]"},
      {"\"x\"", false, 0, "\"x\""},
      {"a", false, 0, "a"},
      {"~", false, 0, "~"},
      {"S-", false, 0, ""},
      {"S- ", false, 0, ""},
      {"SC-[", false, 0, "["},
  };
  for (const KeyCase& c : cases) {
    SetLine(c.line);
    // 123 is the code of none of the keys above, so finding it afterwards shows that a failed
    // ParseKey left `code` untouched.
    std::uint8_t code = 123;
    EXPECT_EQ(ParseKey(code), c.read) << c.line;
    EXPECT_EQ(code, c.read ? c.code : 123) << c.line;
    EXPECT_EQ(std::string(RestOfLine()), c.rest) << c.line;
  }
}

// Goes through the table itself, so a new entry is covered at once. The check for an empty rest
// catches a short name that wins over a longer one: DEL matched ahead of DELETE would leave "ETE".
TEST(ParseKey, EveryTableNameWithEveryPrefix) {
  for (const KeyName& key : kKeyNameTable) {
    const std::pair<std::string, int> forms[] = {
        {"", key.plain}, {"S-", key.shift}, {"C-", key.ctrl}, {"SC-", key.ctrl}};
    for (const auto& [prefix, expected] : forms) {
      std::string line = prefix + std::string(key.name);
      SetLine(line);
      std::uint8_t code = 0;
      // ASSERT ends the test here, as `code` has no meaning after a failed read.
      ASSERT_TRUE(ParseKey(code)) << line;
      EXPECT_EQ(code, expected) << line;
      EXPECT_TRUE(RestIsEmpty()) << line;
    }
  }
}

// The codes up to 32 in this list go up by 64, so ^A (1) becomes the letter A (65) and 26 becomes
// 90. A lower case letter folds to upper case, 97 to 65, and the codes of named keys such as 201
// stay.
TEST(FoldFollowKey, RaisesControlCodes) {
  const std::pair<int, int> cases[] = {{1, 65},    {26, 90}, {27, 91}, {0, 64},    {32, 96},
                                       {201, 201}, {65, 65}, {97, 65}, {127, 127}, {192, 192}};
  for (const auto& [code, folded] : cases) {
    EXPECT_EQ(FoldFollowKey(static_cast<std::uint8_t>(code)), folded) << code;
  }
}

}  // namespace
