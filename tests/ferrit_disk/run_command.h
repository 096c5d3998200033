// Runs a shell command for a test's set-up and answers what it printed on
// standard output (its standard error is dropped).
#pragma once

#include <cstdio>
#include <string>

inline std::string RunCommand(const std::string& command) {
  std::string output;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return output;
  char block[4096];
  std::size_t count = 0;
  while ((count = fread(block, 1, sizeof(block), pipe)) > 0) output.append(block, count);
  pclose(pipe);
  return output;
}
