// Writing a whole block to a file descriptor, the one loop behind the
// console, byte files, the terminal and the standard-error capture.
#pragma once

#include <cstddef>

// Writes all `count` bytes to `fd`, going on after interrupted and partial
// writes. Answers 0, or the errno of the failure; a write that stores nothing
// counts as ENOSPC. Uses only async-signal-safe calls.
int WriteFully(int fd, const void* data, std::size_t count);
