#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "common/dos_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/whole_file.h"

namespace {

// Reads the whole file with the DOS line rules: lines until TextEof.
std::vector<std::string> ReadAllLines(const std::string& bytes) {
  TempDir dir("common-test");
  WriteFile(dir / "in.txt", bytes);
  TextFile file;
  EXPECT_EQ(OpenTextRead(file, dir / "in.txt"), 0);
  std::vector<std::string> lines;
  int error = 0;
  while (!TextEof(file, error)) {
    BoundedString<255> line;
    EXPECT_EQ(ReadTextLine(file, line), 0);
    lines.push_back(line.Str());
    if (lines.size() > 1000) break;  // a reader that never ends
  }
  EXPECT_EQ(error, 0);
  EXPECT_EQ(CloseText(file), 0);
  return lines;
}

struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

}  // namespace

TEST(TextFile, LinesFollowTheDosRules) {
  const std::string longLine(300, 'x');
  const std::vector<LineCase> cases = {
      {"empty file", "", {}},
      {"CR ends a line", "ab\rcd\r", {"ab", "cd"}},
      {"CR LF is one line end", "ab\r\ncd\r\n", {"ab", "cd"}},
      {"CR CR is an empty line", "ab\r\r\ncd", {"ab", "", "cd"}},
      {"lone LF is an ordinary character", "ab\ncd\r\n", {"ab\ncd"}},
      {"LF before CR stays in the line", "ab\n\r\ncd", {"ab\n", "cd"}},
      {"last line without a line end", "ab\r\ncd", {"ab", "cd"}},
      {"Ctrl-Z mid-line ends line and file",
       "ab\r\ncd\x1A"
       "ef\r\ngh\r\n",
       {"ab", "cd"}},
      {"Ctrl-Z at line start ends the file",
       "ab\r\n\x1A"
       "cd\r\n",
       {"ab"}},
      {"Ctrl-Z right after a CR", "ab\r\x1A\n", {"ab"}},
      {"300 characters: the first 255 are used",
       longLine + "\r\nnext\r\n",
       {std::string(255, 'x'), "next"}},
      {"a long line of lone LFs is one line",
       std::string(150, 'a') + "\n" + std::string(150, 'b') + "\n",
       {std::string(150, 'a') + "\n" + std::string(104, 'b')}},
      {"tab and other control characters are kept", "a\tb\x01\r\n", {"a\tb\x01"}},
  };
  for (const LineCase& c : cases) {
    EXPECT_EQ(ReadAllLines(c.bytes), c.lines) << c.name;
  }
}

TEST(TextFile, LinesAcrossTheReadBufferBoundary) {
  // The CR of a line is the last byte of the first block and its LF the first
  // byte of the next: still one line end.
  std::string bytes;
  while (bytes.size() + 256 < kTextBlockSize) bytes += std::string(254, 'x') + "\r\n";
  const std::size_t fill = kTextBlockSize - 1 - bytes.size();
  bytes += std::string(fill, 'y') + "\r\nz\r\n";
  ASSERT_EQ(bytes[kTextBlockSize - 1], '\r');
  std::vector<std::string> lines = ReadAllLines(bytes);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], std::string(std::min<std::size_t>(fill, 255), 'y'));
  EXPECT_EQ(lines.back(), "z");
}
