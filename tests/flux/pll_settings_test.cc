// The loop settings as a user gives them: NAME=VALUE pairs over the
// defaults, and an error naming what is wrong with any other text.
#include "ferrit/drives/flux/pll_settings.h"

#include <gtest/gtest.h>

namespace {

struct GoodCase {
  const char* text;
  PllSettings want;
};

TEST(ParsePllSettings, TakesNamedSettingsOverTheOthers) {
  const PllSettings d;
  const GoodCase cases[] = {
      {"phase=0.125", {0.125, d.frequencyGain, d.periodRange}},
      {"frequency=0.001", {d.phaseGain, 0.001, d.periodRange}},
      {"range=.2", {d.phaseGain, d.frequencyGain, 0.2}},
      {"range=0.5,phase=1", {1, d.frequencyGain, 0.5}},
      {"phase=0.03,frequency=0.0002,range=0.08", {0.03, 0.0002, 0.08}},
  };
  for (const GoodCase& c : cases) {
    PllSettings out;
    std::string error;
    ASSERT_TRUE(ParsePllSettings(c.text, out, error)) << c.text << ": " << error;
    EXPECT_EQ(out.phaseGain, c.want.phaseGain) << c.text;
    EXPECT_EQ(out.frequencyGain, c.want.frequencyGain) << c.text;
    EXPECT_EQ(out.periodRange, c.want.periodRange) << c.text;
  }
}

TEST(ParsePllSettings, StartsFromTheSettingsGiven) {
  PllSettings out;
  out.periodRange = 0.3;
  std::string error;
  ASSERT_TRUE(ParsePllSettings("phase=0.5", out, error));
  EXPECT_EQ(out.phaseGain, 0.5);
  EXPECT_EQ(out.periodRange, 0.3);
}

struct BadCase {
  const char* text;
  const char* error;
};

TEST(ParsePllSettings, RejectsAnythingElseAndSaysWhy) {
  const BadCase cases[] = {
      {"foo=1", "--pll: unknown setting \"foo\" (phase, frequency, range)"},
      {"Phase=0.1", "--pll: unknown setting \"Phase\" (phase, frequency, range)"},
      {"", "--pll: a setting without a name in \"\" (phase, frequency, range)"},
      {"=0.1", "--pll: a setting without a name in \"=0.1\" (phase, frequency, range)"},
      {"phase=0.1,", "--pll: a setting without a name in \"phase=0.1,\" (phase, frequency, range)"},
      {"phase=0.1,phase=0.2", "--pll: setting \"phase\" given twice"},
      {"range", "--pll: setting \"range\" without a value (range=NUMBER)"},
      {"phase=", "--pll: phase \"\" is not a decimal number"},
      {"phase=0.1x", "--pll: phase \"0.1x\" is not a decimal number"},
      {"phase=-0.1", "--pll: phase \"-0.1\" is not a decimal number"},
      {"phase=1e-2", "--pll: phase \"1e-2\" is not a decimal number"},
      {"phase= 0.1", "--pll: phase \" 0.1\" is not a decimal number"},
      {"phase=1.2.3", "--pll: phase \"1.2.3\" is not a decimal number"},
      {"phase=.", "--pll: phase \".\" is not a decimal number"},
      {"phase=0", "--pll: phase 0 is out of range (above 0, at most 1)"},
      {"phase=1.5", "--pll: phase 1.5 is out of range (above 0, at most 1)"},
      {"frequency=0.000", "--pll: frequency 0.000 is out of range (above 0, at most 0.1)"},
      {"range=0.51", "--pll: range 0.51 is out of range (above 0, at most 0.5)"},
  };
  for (const BadCase& c : cases) {
    PllSettings out;
    out.phaseGain = 0.25;
    std::string error;
    EXPECT_FALSE(ParsePllSettings(c.text, out, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    // Nothing is taken from a text that fails, not even its good settings.
    EXPECT_EQ(out.phaseGain, 0.25) << c.text;
  }
  PllSettings out;
  std::string error;
  EXPECT_FALSE(ParsePllSettings("phase=0.5,range=2", out, error));
  EXPECT_EQ(out.phaseGain, PllSettings{}.phaseGain);
}

}  // namespace
