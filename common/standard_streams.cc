#include "common/standard_streams.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "common/error_codes.h"

int SetUpStandardStreams() {
  signal(SIGPIPE, SIG_IGN);
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is `fd`: those below it are open by now.
    const int opened = open("/dev/null", O_RDWR);
    if (opened < 0) return DosErrorFromErrno(errno);
    if (opened != fd) {
      close(opened);
      return kDosInvalidHandle;
    }
  }
  return 0;
}
