#include "tests/oxset/oxset_test_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/console.h"
#include "oxset/command_file.h"
#include "oxset/definition_reader.h"
#include "oxset/definition_table.h"
#include "oxset/environment_block.h"
#include "oxset/line_scanner.h"
#include "oxset/program_driver.h"
#include "tests/support/whole_file.h"

namespace {

unsigned char testTable[kTableBufferSize];

}  // namespace

void ResetCompiler() {
  std::memset(testTable, 0, sizeof testTable);
  DefinitionTable = testTable;
  UsedLength = 0;
  SetCurrentLine("");
  KeySequence.Clear();
  DefinitionBody.Clear();
  DefFileName = "T.def";
  SetEnvironmentDefaults();
}

void SetLine(std::string_view text) {
  SetCurrentLine(text);
}

std::string CaptureConsole(const std::function<void()>& work) {
  std::fflush(stdout);
  ConsoleFlush();
  std::FILE* sink = std::tmpfile();
  int saved = dup(STDOUT_FILENO);
  dup2(fileno(sink), STDOUT_FILENO);
  work();
  ConsoleFlush();
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::rewind(sink);
  std::string text = ReadAll(fileno(sink));
  std::fclose(sink);
  return text;
}

std::string CompileLines(const std::vector<std::string>& lines) {
  return CaptureConsole([&] {
    for (const std::string& line : lines) {
      SetCurrentLine(line);
      NormalizeLine();
      if (!RestIsEmpty()) DispatchStatement();
    }
  });
}

InProcessRun RunInProcess(const std::string& directory, const std::vector<const char*>& arguments) {
  InProcessRun run;
  char* previous = getcwd(nullptr, 0);
  if (chdir(directory.c_str()) != 0) return run;
  run.output = CaptureConsole(
      [&] { run.status = RunOxSet(static_cast<int>(arguments.size()), arguments.data()); });
  if (DefinitionFile.isOpen) CloseText(DefinitionFile);
  if (CommandFile.isOpen) CloseByteFile(CommandFile);
  std::free(DefinitionTable);
  DefinitionTable = nullptr;
  std::free(CommandImage);
  CommandImage = nullptr;
  if (chdir(previous) != 0) run.status = -1;
  std::free(previous);
  return run;
}

std::vector<std::uint8_t> TableBytes() {
  return std::vector<std::uint8_t>(DefinitionTable, DefinitionTable + UsedLength);
}

std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> bytes;
  for (int value : values) bytes.push_back(static_cast<std::uint8_t>(value));
  return bytes;
}

std::vector<std::uint8_t> TextBytes(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}
