// Whole-file reads and writes for tests.
#pragma once

#include <string>
#include <string_view>

// The whole content of the file, byte for byte ("" when it cannot be read).
std::string ReadFile(const std::string& path);
// Creates or empties the file and writes `bytes`; false when that fails.
bool WriteFile(const std::string& path, std::string_view bytes);
// True when the path names anything, a dangling symbolic link included.
bool FileExists(const std::string& path);
// Everything left to read from `fd`, up to its end.
std::string ReadAll(int fd);
