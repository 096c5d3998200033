// Writing a whole block to a file descriptor, the one loop behind the
// console, byte files, the terminal and the standard-error capture.
#pragma once

#include <sys/types.h>

#include <cstddef>

// A routine that writes as write(2) does.
using WriteRoutine = ssize_t (*)(int fd, const void* data, std::size_t count);

// Writes all `count` bytes to `fd` through `write`, going on after
// interrupted and partial writes. Answers 0, or the errno of the failure; a
// write that stores nothing counts as ENOSPC. Async-signal-safe when `write`
// is.
int WriteFullyWith(WriteRoutine write, int fd, const void* data, std::size_t count);

// WriteFullyWith write(2).
int WriteFully(int fd, const void* data, std::size_t count);
