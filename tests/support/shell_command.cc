#include "tests/support/shell_command.h"

#include <cstdio>

std::string RunCommand(const std::string& command) {
  std::string output;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return output;
  char block[4096];
  std::size_t count = 0;
  while ((count = fread(block, 1, sizeof block, pipe)) > 0) output.append(block, count);
  pclose(pipe);
  return output;
}
