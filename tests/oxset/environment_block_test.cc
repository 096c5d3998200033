// The stored form of the EnvironmentBlock and its listing.
#include "oxset/environment_block.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/oxset/expected_output.h"
#include "tests/oxset/oxset_test_support.h"

namespace {

// Reads the global object byte by byte, so a changed member order, member size or padding shows up
// as a difference and not only a changed value.
std::vector<std::uint8_t> StoredBytes() {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&EnvironmentBlock);
  return std::vector<std::uint8_t>(bytes, bytes + sizeof EnvironmentBlock);
}

// Margins and tab stops are stored one lower than they are listed: 66 is 0x41, 5 is 0x04 and 112
// is 0x6F. The confirm character is stored as it is, 192 as 0xC0.
TEST(ListEnvironment, DefaultsAndTheirStoredBytes) {
  ResetCompiler();
  EXPECT_EQ(CaptureConsole(ListEnvironment), kDefaultListing);
  EXPECT_EQ(StoredBytes(),
            Bytes({0xFF, 0x00, 0x00, 0x41, 0x04, 0xC0, 0x20, 0x20, 0x20, 0x00, 0x07, 0x0F, 0x17,
                   0x1F, 0x27, 0x2F, 0x37, 0x3F, 0x47, 0x4F, 0x57, 0x5F, 0x67, 0x6F, 0xFF}));
}

// The third margin isn't given and is listed as 0. Of the sixteen tab stops, 60 is the last one
// kept, stored as 59.
TEST(ListEnvironment, EditedSettings) {
  ResetCompiler();
  EXPECT_EQ(CompileLines({"SET INSERT = NO", "SET MAKE BACKUP = YES", "SET CONFIRM = F1",
                          "SET EXT = 'pAs'", "SET MARGINS = 0 70",
                          "SET TABS = 4 8 12 16 20 24 28 32 36 40 44 48 52 56 60 64"}),
            "");
  EXPECT_EQ(CaptureConsole(ListEnvironment),
            "\r\n---- Environment configuration : ----\r\n"
            "InsMode    = FALSE\r\n"
            "MakeBackup = TRUE\r\n"
            "ConfirmChar= #201\r\n"
            "DfltExt    = pAs\r\n"
            "Margins    =     0   70    0\r\n"
            "Tabs =\r\n"
            "    4    8   12   16   20   24   28   32   36   40   44   48   52   56   60\r\n");
  // A margin of 0 is stored as 255; the sixteenth tab stop is never stored.
  EXPECT_EQ(StoredBytes(), Bytes({0x00, 0xFF, 0xFF, 69, 0xFF, 201, 'p', 'A', 's', 3,  7,  11,  15,
                                  19,   23,   27,   31, 35,   39,  43,  47,  51,  55, 59, 0xFF}));
}

// The ten characters are the six of "Tabs =" and two line ends: the line of stops is printed even
// when there are none.
TEST(ListEnvironment, NoTabStopsGiveAnEmptyLine) {
  ResetCompiler();
  CompileLines({"SET TABS ="});
  std::string listing = CaptureConsole(ListEnvironment);
  EXPECT_EQ(listing.substr(listing.size() - 10), "Tabs =\r\n\r\n");
}

}  // namespace
