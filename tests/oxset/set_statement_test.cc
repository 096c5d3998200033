// ReadNumber, ReadBoolean and the SET statement.
#include "oxset/set_statement.h"

#include <gtest/gtest.h>

#include <cstring>

#include "oxset/environment_block.h"
#include "oxset/line_scanner.h"
#include "tests/oxset/oxset_test_support.h"
#include "tests/support/diagnostic_text.h"

namespace {

struct NumberCase {
  std::string line;
  bool read;
  int value;
  std::string rest;
};

TEST(ReadNumber, Table) {
  const NumberCase cases[] = {
      {"12 X", true, 12, "X"},   {"5,70,10", true, 5, "70,10"},
      {"$A 70", true, 10, "70"}, {"$FF", true, 255, ""},
      {"255", true, 255, ""},    {"007", true, 7, ""},
      {"+5", true, 5, ""},       {"-0", true, 0, ""},
      {"0", true, 0, ""},        {"12AB", true, 12, "B"},
      {"1   2", true, 1, "2"},   {"256 7", false, 0, "7"},
      {"-1 70", false, 0, "70"}, {"99999999999999999999", false, 0, ""},
      {"$1000", false, 0, ""},   {"+", false, 0, ""},
      {"$ 1", false, 0, "1"},    {"-$", false, 0, ""},
      {"X", false, 0, "X"},      {"", false, 0, ""},
  };
  for (const NumberCase& c : cases) {
    SetLine(c.line);
    std::uint8_t value = 77;
    EXPECT_EQ(ReadNumber(value), c.read) << c.line;
    EXPECT_EQ(value, c.read ? c.value : 77) << c.line;
    EXPECT_EQ(std::string(RestOfLine()), c.rest) << c.line;
  }
}

TEST(ReadBoolean, Table) {
  const NumberCase cases[] = {
      {"= YES", true, 255, ""}, {"=TRUE X", true, 255, "X"},    {"= NO", true, 0, ""},
      {"= FALSE", true, 0, ""}, {"= YESS", true, 255, "S"},     {"YES", false, 0, ""},
      {"NO =", false, 0, "="},  {"= MAYBE", false, 0, "MAYBE"}, {"", false, 0, ""},
  };
  for (const NumberCase& c : cases) {
    SetLine(c.line);
    std::uint8_t value = 77;
    EXPECT_EQ(ReadBoolean(value), c.read) << c.line;
    EXPECT_EQ(value, c.read ? c.value : 77) << c.line;
    EXPECT_EQ(std::string(RestOfLine()), c.rest) << c.line;
  }
}

// The fields a case looks at, as numbers.
struct Settings {
  int insMode = 255, makeBackup = 0, confirm = 192;
  std::string ext = "   ";
  std::vector<int> margins = {1, 66, 5};
  std::vector<int> tabs = {1, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 104, 112, 120};
};

Settings Current() {
  Settings s;
  s.insMode = EnvironmentBlock.InsMode;
  s.makeBackup = EnvironmentBlock.MakeBackup;
  s.confirm = EnvironmentBlock.ConfirmChar;
  s.ext.assign(EnvironmentBlock.DfltExt, 3);
  s.margins.assign(std::begin(EnvironmentBlock.Margins), std::end(EnvironmentBlock.Margins));
  s.tabs.assign(std::begin(EnvironmentBlock.Tabs), std::end(EnvironmentBlock.Tabs));
  return s;
}

std::vector<int> TabsThen255(std::vector<int> first) {
  while (first.size() < 16) first.push_back(255);
  return first;
}

const std::vector<int> kResetTabs = {1, 8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 104, 112};

struct SetCase {
  std::string line;
  std::string output;
  void (*expect)(Settings& s);  // turns the defaults into the expected settings
};

TEST(ParseSetStatement, Table) {
  const SetCase cases[] = {
      {"SET INSERT MODE = NO", "", [](Settings& s) { s.insMode = 0; }},
      {"SET MODE INSERT = NO", "", [](Settings& s) { s.insMode = 0; }},
      {"SET INSERTMODE=NO", "", [](Settings& s) { s.insMode = 0; }},
      {"SET INSERT = TRUE", "", [](Settings&) {}},
      {"SET INSERT MODE YES", DiagnosticText("Set option fault", ""), [](Settings&) {}},
      {"SET INSERT MODE = MAYBE", DiagnosticText("Set option fault", "MAYBE"), [](Settings&) {}},
      {"SET MAKE BACKUPS = YES", "", [](Settings& s) { s.makeBackup = 255; }},
      {"SET MAKE BACKUP=YES", "", [](Settings& s) { s.makeBackup = 255; }},
      {"SET BACKUP MAKE = TRUE", "", [](Settings& s) { s.makeBackup = 255; }},
      // The S is taken by the optional word of MARGINS on the way.
      {"SET MAKE BACKUPS=YES", DiagnosticText("Set option fault", "=YES"), [](Settings&) {}},
      {"SET CONFIRM CHAR = Y", "", [](Settings& s) { s.confirm = 89; }},
      {"SET CONFIRM = ^Y", "", [](Settings& s) { s.confirm = 25; }},
      {"SET CONFIRM CHAR = ENTER", "", [](Settings& s) { s.confirm = 192; }},
      {"SET CONFIRM = F1", "", [](Settings& s) { s.confirm = 201; }},
      {"SET CONFIRM = =", "", [](Settings& s) { s.confirm = 61; }},
      {"SET CONFIRM CHAR=Y", DiagnosticText("Set option fault", "CHAR=Y"), [](Settings&) {}},
      {"SET CONFIRM CHAR = ^1 TABS = 8", "", [](Settings& s) { s.tabs = TabsThen255({8}); }},
      {"SET DFLT EXT = 'pas'", "", [](Settings& s) { s.ext = "pas"; }},
      {"SET EXT = 'TEXT'", "", [](Settings& s) { s.ext = "TEX"; }},
      {"SET EXT = \"c\"", "", [](Settings& s) { s.ext = "c  "; }},
      {"SET DFLT EXT = ''", "", [](Settings& s) { s.ext = "   "; }},
      {"SET DFLT EXT = PAS", DiagnosticText("Set option fault", "PAS"), [](Settings&) {}},
      {"SET DFLT EXT = 'PAS", DiagnosticText("Set option fault", ""), [](Settings&) {}},
      {"SET MARGINS = 1 70", "",
       [](Settings& s) {
         s.margins = {1, 70, 1};
       }},
      {"SET MARGINS = 5,70,10", "",
       [](Settings& s) {
         s.margins = {5, 70, 10};
       }},
      {"SET MARGIN=$A 70 20", "",
       [](Settings& s) {
         s.margins = {10, 70, 20};
       }},
      {"SET MARGINS = 1 248 248", "",
       [](Settings& s) {
         s.margins = {1, 248, 248};
       }},
      {"SET MARGINS = 0 70", "",
       [](Settings& s) {
         s.margins = {0, 70, 0};
       }},
      {"SET MARGINS = 1 249 5", DiagnosticText("Invalid Margins setting", ""),
       [](Settings& s) {
         s.margins = {1, 248, 5};
       }},
      {"SET MARGINS = 10 70 5", DiagnosticText("Invalid Margins setting", ""),
       [](Settings& s) {
         s.margins = {1, 248, 5};
       }},
      {"SET MARGINS = 1 70 71", DiagnosticText("Invalid Margins setting", ""),
       [](Settings& s) {
         s.margins = {1, 248, 5};
       }},
      {"SET MARGINS = 3", DiagnosticText("Set option fault", ""),
       [](Settings& s) {
         s.margins = {3, 66, 5};
       }},
      {"SET MARGINS = 10", DiagnosticText("Invalid Margins setting", ""),
       [](Settings& s) {
         s.margins = {1, 248, 5};
       }},
      {"SET MARGINS = -1 70", DiagnosticText("Set option fault", "70"), [](Settings&) {}},
      {"SET MARGINS = 256 70", DiagnosticText("Set option fault", "70"), [](Settings&) {}},
      {"SET MARGINS 1 70", DiagnosticText("Set option fault", "1 70"), [](Settings&) {}},
      {"SET MARGINS = 3 TABS = 9", "",
       [](Settings& s) {
         s.margins = {3, 66, 5};
         s.tabs = TabsThen255({9});
       }},
      {"SET TABS = 8 16 24", "",
       [](Settings& s) {
         s.tabs = TabsThen255({8, 16, 24});
       }},
      {"SET TABS =", "", [](Settings& s) { s.tabs = TabsThen255({}); }},
      {"SET TABS = 0", "", [](Settings& s) { s.tabs = TabsThen255({}); }},
      {"SET TABS = 8 0 16", "", [](Settings& s) { s.tabs = TabsThen255({8}); }},
      {"SET TABS = 8 X 16", "", [](Settings& s) { s.tabs = TabsThen255({8}); }},
      {"SET TABS = 249", "", [](Settings& s) { s.tabs = TabsThen255({249}); }},
      {"SET TABS = 8 255 4", "",
       [](Settings& s) {
         s.tabs = TabsThen255({8, 255, 4});
       }},
      {"SET TABS = 24 16", DiagnosticText("Invalid Tabs setting", ""),
       [](Settings& s) {
         s.tabs = kResetTabs;
         s.tabs.push_back(255);
       }},
      {"SET TABS = 250", DiagnosticText("Invalid Tabs setting", ""),
       [](Settings& s) {
         s.tabs = kResetTabs;
         s.tabs.push_back(255);
       }},
      {"SET TABS = 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17", "",
       [](Settings& s) { s.tabs = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}; }},
      // The sixteenth stop is only checked against 249; a reset keeps it.
      {"SET TABS = 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 250",
       DiagnosticText("Invalid Tabs setting", ""),
       [](Settings& s) {
         s.tabs = kResetTabs;
         s.tabs.push_back(250);
       }},
      {"SET TABS = 1 2 3 4 5 6 7 8 9 10 11 12 13 14 20 15",
       DiagnosticText("Invalid Tabs setting", ""),
       [](Settings& s) {
         s.tabs = kResetTabs;
         s.tabs.push_back(15);
       }},
      {"SET TABS 8", DiagnosticText("Set option fault", "8"), [](Settings&) {}},
      {"SET FOO", DiagnosticText("Set option fault", "FOO"), [](Settings&) {}},
      {"SET MAKE = YES", DiagnosticText("Set option fault", "= YES"), [](Settings&) {}},
  };
  for (const SetCase& c : cases) {
    ResetCompiler();
    Settings expected;
    c.expect(expected);
    EXPECT_EQ(CompileLines({c.line}), c.output) << c.line;
    Settings actual = Current();
    EXPECT_EQ(actual.insMode, expected.insMode) << c.line;
    EXPECT_EQ(actual.makeBackup, expected.makeBackup) << c.line;
    EXPECT_EQ(actual.confirm, expected.confirm) << c.line;
    EXPECT_EQ(actual.ext, expected.ext) << c.line;
    EXPECT_EQ(actual.margins, expected.margins) << c.line;
    EXPECT_EQ(actual.tabs, expected.tabs) << c.line;
  }
}

TEST(ParseSetStatement, LaterStatementsOverwriteEarlierOnes) {
  ResetCompiler();
  EXPECT_EQ(CompileLines({"SET INSERT MODE = NO", "SET INSERT MODE = YES", "SET EXT = 'a'",
                          "SET EXT = 'bc'"}),
            "");
  EXPECT_EQ(EnvironmentBlock.InsMode, 255);
  EXPECT_EQ(std::string(EnvironmentBlock.DfltExt, 3), "bc ");
}

}  // namespace
