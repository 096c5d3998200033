// Helpers for the unit tests of OxSet's readers: a fresh compiler state and
// the console output of a piece of work.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Clears the DefinitionTable (a buffer of the test's own), the statement
// state and the EnvironmentBlock (defaults); DefFileName is "T.def".
void ResetCompiler();

// Sets CurrentLine to `text` as it stands (no normalising), read from its start.
void SetLine(std::string_view text);

// What `work` writes to the console, byte for byte.
std::string CaptureConsole(const std::function<void()>& work);

// Normalises and dispatches each line as the reader would, and answers the
// console output of all of them.
std::string CompileLines(const std::vector<std::string>& lines);

// The records of the DefinitionTable.
std::vector<std::uint8_t> TableBytes();

// What an in-process run of the whole compiler printed and answered.
struct InProcessRun {
  std::string output;
  int status = -1;
};
// RunOxSet with `arguments` in `directory`, then what the process end would
// do: open files closed, the memory given back.
InProcessRun RunInProcess(const std::string& directory, const std::vector<const char*>& arguments);

// Bytes from a list of numbers, and the bytes of a text.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values = {});
std::vector<std::uint8_t> TextBytes(std::string_view text);
