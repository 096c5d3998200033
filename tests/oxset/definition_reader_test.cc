// NormalizeLine, the scanners and the dispatch of a statement.
#include "oxset/definition_reader.h"

#include <gtest/gtest.h>

#include "oxset/definition_table.h"
#include "oxset/line_scanner.h"
#include "tests/oxset/oxset_test_support.h"

namespace {

// `line` is handed to SetLine, and `normal` is what RestOfLine must give once NormalizeLine has
// run. Both are std::string, so a case can carry a NUL when its length is given.
struct NormalizeCase {
  std::string line;
  std::string normal;
};

// A quote that is never closed runs to the end of the line, so the ';' in "def x = 'abc ; d" stays
// text. Blanks at the end go only when they end the line itself: "SET X ;note" keeps the blank
// ahead of its comment and gives "SET X ".
TEST(NormalizeLine, TrimsUpperCasesOutsideQuotesAndCutsComments) {
  const NormalizeCase cases[] = {
      {"   ; a comment", ""},
      {";x", ""},
      {"      ", ""},
      {"", ""},
      {"def f1 = 'Text;x' ; note", "DEF F1 = 'Text;x' "},
      {"set  insert mode = yes", "SET  INSERT MODE = YES"},
      {"def x = 'abc ; d", "DEF X = 'abc ; d"},
      {"SET X ;note", "SET X "},
      {"d f1 = \"it's; a\" 'b\"c' ;z", "D F1 = \"it's; a\" 'b\"c' "},
      {"  def f1 = 'a''b'  ", "DEF F1 = 'a''b'"},
      // Only a-z change; a tab is no blank and stays at the front.
      {"\tdef \xe4x{", "\tDEF \xe4X{"},
      {"def f1 = 'x' 'y", "DEF F1 = 'x' 'y"},
      // The letters' neighbours and bytes of 128 and up stay; quotes and
      // ';' anywhere in a long run of letters.
      {"`abcdefghijklmnopqrstuvwxyz{@AZ[", "`ABCDEFGHIJKLMNOPQRSTUVWXYZ{@AZ["},
      {"\x80\xe1\xfa\xc1\xda"
       "azaz\xe1"
       "a\xfb",
       "\x80\xe1\xfa\xc1\xda"
       "AZAZ\xe1"
       "A\xfb"},
      {"abcdefg'hijklmn'opqrstu", "ABCDEFG'hijklmn'OPQRSTU"},
      {"abcdefgh;ijklmnop", "ABCDEFGH"},
      {"abcdefghijklmnop\"qr", "ABCDEFGHIJKLMNOP\"qr"},
      // A stop at the end of one run of sixteen and at the start of the next;
      // NUL and a CR within a line are text, and the letters after them change.
      {"abcdefghijklmno'p'q", "ABCDEFGHIJKLMNO'p'Q"},
      {"abcdefghijklmnopqrstuvwxyzabcdef;g", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF"},
      {std::string("abcdefghij\0klmnopqrstu", 22), std::string("ABCDEFGHIJ\0KLMNOPQRSTU", 22)},
      {"abcdefghijklmnopqrstuvwxyz\rabcdefghijklmnopq",
       "ABCDEFGHIJKLMNOPQRSTUVWXYZ\rABCDEFGHIJKLMNOPQ"},
      {"set tabs = 5 9 13 17 21 25 29 33 ; the default", "SET TABS = 5 9 13 17 21 25 29 33 "},
  };
  // NormalizeLine takes no argument and returns nothing. It works on the line that SetLine put in
  // place, so the three calls have to stay in this order.
  for (const NormalizeCase& c : cases) {
    SetLine(c.line);
    NormalizeLine();
    EXPECT_EQ(std::string(RestOfLine()), c.normal) << "line: " << c.line;
  }
}

// `rest` is the line after the call. Where `taken` is false it equals `line`, as a failed match
// must remove nothing.
struct TakeWordCase {
  std::string word;
  std::string line;
  bool taken;
  std::string rest;
};

// A match also removes the blanks that follow it, so "DEF " on "DEF   F1" leaves "F1". The blank
// inside the word has to be there, though: "DEF" alone and "DEF" with a tab do not match it. The
// empty word matches and changes nothing.
TEST(TakeWord, MatchesTheFrontWithoutWordBoundary) {
  const TakeWordCase cases[] = {
      {"INS", "INSERT", true, "ERT"},
      {"DEF ", "DEF   F1", true, "F1"},
      {"DEF ", "DEF", false, "DEF"},
      {"DEF ", "DEF\tX", false, "DEF\tX"},
      {"", "XYZ", true, "XYZ"},
      {" X", "X", false, "X"},
      {"=", "=   5", true, "5"},
      {"ABC", "AB", false, "AB"},
      // Words are cut to six characters.
      {"BACKUPS", "BACKUP", true, ""},
  };
  // The line is set anew for each case, because TakeWord consumes it.
  for (const TakeWordCase& c : cases) {
    SetLine(c.line);
    EXPECT_EQ(TakeWord(c.word), c.taken) << c.word << " on " << c.line;
    EXPECT_EQ(std::string(RestOfLine()), c.rest) << c.word << " on " << c.line;
  }
}

// The first word is tried first, even if the second is longer. On "DEX", taking "D" leaves "EX";
// had "DE" gone first, "X" would be left.
TEST(TakeEither, RemovesAtMostOne) {
  SetLine("DEX");
  EXPECT_TRUE(TakeEither("D", "DE"));
  EXPECT_EQ(std::string(RestOfLine()), "EX");
  SetLine("SET X");
  EXPECT_TRUE(TakeEither("DEF ", "SET "));
  EXPECT_EQ(std::string(RestOfLine()), "X");
  SetLine("Q");
  EXPECT_FALSE(TakeEither("DEF ", "D "));
  EXPECT_EQ(std::string(RestOfLine()), "Q");
}

// The need flags say which words must be found for a true answer. A word that isn't needed is
// still removed when present.
struct PhraseCase {
  std::string line;
  std::string w1, w2, w3;
  bool need1, need2, need3;
  bool answer;
  std::string rest;
};

// The order of the arguments doesn't bind the order in the line: "MARK 1 GO]" loses MARK, then 1,
// then GO, though GO is passed first. An empty word meets its need flag, as the JUST IFY cases
// show with an empty, needed third word.
TEST(TakePhrase, WordsInAnyOrderEachAtMostOnce) {
  const PhraseCase cases[] = {
      {"JUST IFY]", "JUST", "IFY", "", true, true, true, true, "]"},
      {"JUSTIFY]", "JUST", "IFY", "", true, true, true, true, "]"},
      {"IFY JUST]", "JUST", "IFY", "", true, true, true, true, "]"},
      {"MODE INSERT = YES", "INSERT", "MODE", "", true, false, false, true, "= YES"},
      {"INSERT = YES", "INSERT", "MODE", "", true, false, false, true, "= YES"},
      // Found words stay removed when a needed one is missing.
      {"MAKE = YES", "MAKE", "BACKUP", "S ", true, true, false, false, "= YES"},
      {"INSERT MODE MODE", "INSERT", "MODE", "", true, false, false, true, "MODE"},
      {"MARK 1 GO]", "GO", "MARK", "1", true, true, true, true, "]"},
      {"BLOCK MARK BEGIN]", "MARK", "BLOCK", "BEGIN", true, true, true, true, "]"},
      {"X", " ", "", "", true, true, true, false, "X"},
  };
  for (const PhraseCase& c : cases) {
    SetLine(c.line);
    EXPECT_EQ(TakePhrase(c.w1, c.w2, c.w3, c.need1, c.need2, c.need3), c.answer) << c.line;
    EXPECT_EQ(std::string(RestOfLine()), c.rest) << c.line;
  }
}

// "define x" fails because DEF must be followed by a blank, and a tab doesn't count as one. The
// report shows the line as normalised, so in upper case. UsedLength must still be 0 after all
// three lines: a refused line stores nothing.
TEST(DispatchStatement, ReportsLinesWithoutStatementWord) {
  ResetCompiler();
  EXPECT_EQ(CompileLines({"define x"}), ":   Err:  Undefined option!! Skipped.\r\nDEFINE X\r\n");
  EXPECT_EQ(CompileLines({"DEF"}), ":   Err:  Undefined option!! Skipped.\r\nDEF\r\n");
  EXPECT_EQ(CompileLines({"DEF\t"}), ":   Err:  Undefined option!! Skipped.\r\nDEF\t\r\n");
  EXPECT_EQ(UsedLength, 0);
}

// Only the definition puts bytes in the table; the S statement adds none. 201 is the code of F1,
// as in the ParseKey cases, and 31 is the escape byte that precedes the code of a command.
TEST(DispatchStatement, AcceptsShortStatementWords) {
  ResetCompiler();
  EXPECT_EQ(CompileLines({"D F1 = [UP]", "S INSERT MODE = NO"}), "");
  EXPECT_EQ(TableBytes(), Bytes({1, 201, 2, 31, 5}));
}

}  // namespace
