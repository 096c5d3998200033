#include "common/write_fully.h"

#include <unistd.h>

#include <cerrno>

int WriteFullyWith(WriteRoutine write, int fd, const void* data, std::size_t count) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (count > 0) {
    ssize_t written = write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return ENOSPC;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return 0;
}

int WriteFully(int fd, const void* data, std::size_t count) {
  return WriteFullyWith(::write, fd, data, count);
}
