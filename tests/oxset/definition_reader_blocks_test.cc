// The reader normalises a line where it stands in the read block and gathers
// one that goes on in the next block: wherever a block ends inside a line
// (in a quote, before a ';', between its CR and LF, past its 255th
// character), the compiled command file and the diagnostics are those of the
// line read alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/dos_file.h"
#include "tests/oxset/expected_output.h"
#include "tests/oxset/oxset_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/whole_file.h"

namespace {

struct Compiled {
  std::string output;  // without the progress texts
  std::string commandFile;
};

// The console text without its progress texts "\rK.def(NNNNN)   ".
std::string WithoutProgress(const std::string& output) {
  const std::string start = "\rK.def(";
  std::string text;
  std::size_t at = 0;
  for (std::size_t found; (found = output.find(start, at)) != std::string::npos;) {
    text += output.substr(at, found - at);
    at = found + start.size() + 5 + 4;
  }
  return text + output.substr(std::min(at, output.size()));
}

Compiled Compile(const std::string& definitions) {
  TempDir dir("oxset-blocks");
  WriteFile(dir / "K.def", definitions);
  WriteFile(dir / "OX.CMD", CommandFileBytes(23));
  const InProcessRun run = RunInProcess(dir.Path(), {"K"});
  EXPECT_EQ(run.status, 0);
  return {WithoutProgress(run.output), ReadFile(dir / "OX.CMD")};
}

// Comment lines of `size` bytes in all.
std::string Filler(std::size_t size) {
  std::string lines;
  while (size - lines.size() > 64) lines += ";" + std::string(61, 'f') + "\r\n";
  const std::size_t last = size - lines.size();
  if (last >= 3)
    lines += ";" + std::string(last - 3, 'f') + "\r\n";
  else
    lines += std::string(last, '\r');  // empty lines of a bare CR
  return lines;
}

TEST(DefinitionReader, ALineAcrossTheReadBlockReadsAsAlone) {
  const std::string statements[] = {
      "def f1 = 'Ab;c' \"d'e\" [UP] ; note\r\n",
      "   set tabs = 5 9 13   ; a comment\r\n",
      "def f2 = 'unclosed ; d  \r\n",
      "def f3 = '" + std::string(290, 'x') + "' [UP]\r\n",
      "  ; only a comment with 'quotes' \r\n",
      "def f4 = 'a\x1A"
      "b'\r\n",
  };
  for (const std::string& statement : statements) {
    SCOPED_TRACE(statement.substr(0, 40));
    const std::string tail = "DEF F12 = 'z'\r\n";
    const Compiled alone = Compile(statement + tail);
    // The block boundary falls before each of the first 40 characters of the
    // statement, those around the 255th, the last 24 (the CR and the LF
    // among them), and after them.
    for (std::size_t before = 0; before <= statement.size(); ++before) {
      const bool aroundTheCut = before >= 245 && before <= 265;
      if (before > 40 && !aroundTheCut && before + 24 < statement.size()) continue;
      SCOPED_TRACE(before);
      const std::string filler = Filler(kTextBlockSize - before);
      const Compiled shifted = Compile(filler + statement + tail);
      EXPECT_EQ(shifted.output, alone.output);
      EXPECT_EQ(shifted.commandFile, alone.commandFile);
      if (shifted.output != alone.output) break;
    }
  }
}

}  // namespace
