// CheckSequence, AppendDefinition and the DEF statement.
#include "oxset/def_statement.h"

#include <gtest/gtest.h>

#include "oxset/command_table.h"
#include "oxset/definition_table.h"
#include "oxset/line_scanner.h"
#include "tests/oxset/oxset_test_support.h"
#include "tests/support/diagnostic_text.h"

namespace {

SequenceStatus Check(std::string_view keys) {
  KeySequence = keys;
  return CheckSequence();
}

TEST(CheckSequence, KeepsTheTablePrefixFree) {
  ResetCompiler();
  EXPECT_EQ(Check("\xc9"), SequenceStatus::New);
  EXPECT_EQ(CompileLines({"DEF F1 = 'one'", "DEF ^K B = [UP]", "DEF A B C D E"}), "");
  EXPECT_EQ(Check("\xc9"), SequenceStatus::AlreadyDefined);
  EXPECT_EQ(Check("\x0b"), SequenceStatus::Unreachable);
  EXPECT_EQ(Check("\x0b"
                  "BC"),
            SequenceStatus::Unreachable);
  EXPECT_EQ(Check("\x0b"
                  "B"),
            SequenceStatus::AlreadyDefined);
  EXPECT_EQ(Check("\x0b"
                  "C"),
            SequenceStatus::New);
  EXPECT_EQ(Check("ABCDE"), SequenceStatus::AlreadyDefined);
  EXPECT_EQ(Check("ABCDF"), SequenceStatus::New);
  EXPECT_EQ(Check("AB"), SequenceStatus::Unreachable);
  EXPECT_EQ(Check(""), SequenceStatus::Unreachable);
  EXPECT_EQ(Check("B"), SequenceStatus::New);
}

TEST(AppendDefinition, FillsTheTableToExactly4096Bytes) {
  ResetCompiler();
  // 16 records of 256 bytes: one key, a body of 253 bytes.
  for (int i = 0; i < 16; ++i) {
    KeySequence = std::string(1, static_cast<char>('A' + i));
    DefinitionBody = std::string(253, 'x');
    ASSERT_EQ(CheckSequence(), SequenceStatus::New);
    AppendDefinition();
  }
  EXPECT_EQ(UsedLength, 4096);
  EXPECT_EQ(DefinitionTable[4096], 0);
  EXPECT_EQ(DefinitionTable[256], 1);
  EXPECT_EQ(DefinitionTable[257], 'B');
  EXPECT_EQ(DefinitionTable[258], 253);
  // A sequence refused by the check is only reported, even in a full table.
  EXPECT_EQ(CompileLines({"DEF A = 'y'"}), DiagnosticText("Sequence is already defined", ""));
}

TEST(AppendDefinition, StopsWhenTheRecordDoesNotFit) {
  ResetCompiler();
  UsedLength = 4096 - 4;  // room for four bytes
  KeySequence = "A";
  DefinitionBody = "xy";  // five bytes
  bool appended = true;
  EXPECT_EQ(CaptureConsole([&] { appended = AppendDefinition(); }),
            DiagnosticText("Definition buffer full", ""));
  EXPECT_FALSE(appended);
  EXPECT_EQ(UsedLength, 4096 - 4);
  EXPECT_EQ(DefinitionTable[4096 - 4], 0);
}

struct DefCase {
  std::vector<std::string> lines;
  std::vector<std::uint8_t> table;
  std::string output;
};

TEST(ParseDefStatement, Table) {
  const DefCase cases[] = {
      {{"DEF F1 = [UP]"}, Bytes({1, 201, 2, 31, 5}), ""},
      {{"DEF ^K B = [MARK BLOCK BEGIN] 'x'"}, Bytes({2, 11, 66, 3, 31, 53, 120}), ""},
      {{"DEF ^K^B = [UP]", "DEF ^K B = [DOWN]"},
       Bytes({2, 11, 66, 2, 31, 5}),
       DiagnosticText("Sequence is already defined", "")},
      {{"DEF F1"}, Bytes({1, 201, 0}), ""},
      {{"DEF F1 ="}, Bytes({1, 201, 0}), ""},
      {{"def f1 = [ up ]"}, Bytes({1, 201, 2, 31, 5}), ""},
      {{"DEF F1 = 'Abc;d'"}, Bytes({1, 201, 5, 'A', 'b', 'c', ';', 'd'}), ""},
      {{"DEF F1='a'[UP]\"it's\""}, Bytes({1, 201, 7, 'a', 31, 5, 'i', 't', '\'', 's'}), ""},
      {{"DEF F1 = '' ''"}, Bytes({1, 201, 0}), ""},
      {{"DEF A B C D E = 'x'", "DEF A B C D F = 'y'"},
       Bytes({5, 'A', 'B', 'C', 'D', 'E', 1, 'x', 5, 'A', 'B', 'C', 'D', 'F', 1, 'y'}),
       ""},
      {{"DEF A B C D E = 'x'", "DEF ABCDE= 'y'"},
       Bytes({5, 'A', 'B', 'C', 'D', 'E', 1, 'x'}),
       DiagnosticText("Sequence is already defined", "")},
      {{"DEF ESC ^[ = 'x'"}, Bytes(), DiagnosticText("Incorect command sequence", "= 'x'")},
      {{"DEF ESC ESC = 'x'"}, Bytes({2, 27, 91, 1, 'x'}), ""},
      {{"DEF ^K ^Q = 'x'"}, Bytes({2, 11, 81, 1, 'x'}), ""},
      {{"DEF F1 [UP]"}, Bytes(), DiagnosticText("Incorect command sequence", "[UP]")},
      {{"DEF A B C D E F = [UP]"}, Bytes(), DiagnosticText("Definition not correct", "F = [UP]")},
      {{"DEF F1 = 'abc"}, Bytes(), DiagnosticText("Definition not correct", "")},
      {{"DEF F1 = [LEFT WORD]"}, Bytes(), DiagnosticText("Definition not correct", "WORD]")},
      {{"DEF F1 = [WORD LEFT]"}, Bytes({1, 201, 2, 31, 3}), ""},
      {{"DEF F1 = [SAVE]"}, Bytes({1, 201, 2, 31, 44}), ""},
      {{"DEF F1 = [SAVE FILE]"}, Bytes({1, 201, 2, 31, 40}), ""},
      {{"DEF F1 = [SAVE AS]"}, Bytes(), DiagnosticText("Definition not correct", "AS]")},
      {{"DEF F1 = [AS SAVE]"}, Bytes({1, 201, 2, 31, 152}), ""},
      {{"DEF F1 = [FIND]"}, Bytes({1, 201, 2, 31, 38}), ""},
      {{"DEF F1 = [FIND AGAIN]"}, Bytes({1, 201, 2, 31, 35}), ""},
      {{"DEF F1 = [SET MARK 1]"}, Bytes({1, 201, 2, 31, 64}), ""},
      {{"DEF F1 = [SET MARK X]"}, Bytes(), DiagnosticText("Definition not correct", "SET MARK X]")},
      {{"DEF F1 = [RESTORE][SHOWMARKS] [MARK 1 GO] [JUSTIFY ]"},
       Bytes({1, 201, 8, 31, 24, 31, 62, 31, 74, 31, 86}),
       ""},
      {{"DEF F1 = [UP"}, Bytes(), DiagnosticText("Definition not correct", "")},
      {{"DEF F1 = [UP] X"}, Bytes(), DiagnosticText("Definition not correct", "X")},
      {{"DEF F1 = abc"}, Bytes(), DiagnosticText("Definition not correct", "ABC")},
      {{"DEF ^K B = 'x'", "DEF ^K = [UP]", "DEF ^K B C = [UP]", "DEF ^K C = [UP]"},
       Bytes({2, 11, 66, 1, 'x', 2, 11, 67, 2, 31, 5}),
       DiagnosticText("Not reachable sequence", "") + DiagnosticText("Not reachable sequence", "")},
      // No key: never stored; reported as a bad key list while the table is empty.
      {{"DEF = [UP]"}, Bytes(), DiagnosticText("Incorect command sequence", "")},
      {{"DEF ="}, Bytes(), DiagnosticText("Incorect command sequence", "")},
      {{"DEF F1", "DEF = [UP]"}, Bytes({1, 201, 0}), DiagnosticText("Not reachable sequence", "")},
  };
  for (const DefCase& c : cases) {
    ResetCompiler();
    EXPECT_EQ(CompileLines(c.lines), c.output) << c.lines.back();
    EXPECT_EQ(TableBytes(), c.table) << c.lines.back();
  }
}

TEST(ParseCommandItem, EveryNamedCommandInTableOrder) {
  // Three names begin with an earlier, shorter name and must be written in
  // another order; every other name is reached by its words as listed.
  for (std::size_t row = 0; row < kCommandCount; ++row) {
    const CommandName& name = kCommandTable[row];
    if (name.word1 == kNoName) continue;
    std::string item = "[" + std::string(name.word1);
    for (std::string_view word : {name.word2, name.word3}) {
      if (!word.empty()) item += " " + std::string(word);
    }
    item += "]";
    const std::size_t code = row + 1;
    SetLine(item);
    DefinitionBody.Clear();
    const bool shadowed = code == 3 || code == 4 || code == 152;
    EXPECT_EQ(ParseCommandItem(), !shadowed) << item;
    if (!shadowed) {
      EXPECT_EQ(DefinitionBody.Str(), std::string({31, static_cast<char>(code)})) << item;
    }
  }
}

TEST(ReadQuotedText, Cases) {
  BoundedString<255> text;
  SetLine("'a\"b'  X");
  EXPECT_TRUE(ReadQuotedText(text));
  EXPECT_EQ(text.Str(), "a\"b");
  EXPECT_EQ(std::string(RestOfLine()), "X");
  SetLine("''");
  EXPECT_TRUE(ReadQuotedText(text));
  EXPECT_EQ(text.Str(), "");
  EXPECT_TRUE(RestIsEmpty());
  SetLine("X'a'");
  EXPECT_FALSE(ReadQuotedText(text));
  EXPECT_EQ(std::string(RestOfLine()), "X'a'");
  SetLine("\"abc'");
  EXPECT_FALSE(ReadQuotedText(text));
  EXPECT_TRUE(RestIsEmpty());
}

}  // namespace
