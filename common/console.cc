#include "common/console.h"

#include <unistd.h>

#include <cstring>

#include "common/error_codes.h"
#include "common/write_fully.h"

char ConsolePending[kConsoleBlockSize];
std::size_t ConsolePendingLength = 0;
int ConsoleDeviceState = -1;

namespace {

bool IsDevice() {
  if (ConsoleDeviceState < 0) {
    ConsoleDeviceState = isatty(STDOUT_FILENO) ? 1 : 0;
  }
  return ConsoleDeviceState == 1;
}

// Writes all bytes; a failure breaks the console.
void WriteAll(const char* data, std::size_t count) {
  const int hostError = WriteFully(STDOUT_FILENO, data, count);
  if (hostError == 0) return;
  const int code = DosErrorFromErrno(hostError);
  ConsoleFailure = code == kDosDiskFull ? kErrorDiskWrite : code;
  ConsolePendingLength = 0;
}

}  // namespace

int ConsoleFailure = 0;

void ConsoleWriteOut(std::string_view text) {
  if (ConsoleFailure != 0) return;
  if (IsDevice()) {
    WriteAll(text.data(), text.size());
    return;
  }
  while (!text.empty() && ConsoleFailure == 0) {
    std::size_t count = std::min(text.size(), kConsoleBlockSize - ConsolePendingLength);
    std::memcpy(ConsolePending + ConsolePendingLength, text.data(), count);
    ConsolePendingLength += count;
    text.remove_prefix(count);
    if (ConsolePendingLength == kConsoleBlockSize) ConsoleFlush();
  }
}

void ConsoleWrite(char c) {
  ConsoleWrite(std::string_view(&c, 1));
}

void ConsoleLineEnd() {
  ConsoleWrite("\r\n");
}

std::string FormatNumber(long number, int width) {
  std::string digits = std::to_string(number);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), ' ');
  return digits;
}

void ConsoleFlush() {
  if (ConsolePendingLength == 0 || ConsoleFailure != 0) return;
  std::size_t count = ConsolePendingLength;
  ConsolePendingLength = 0;
  WriteAll(ConsolePending, count);
}

void ConsoleResume() {
  ConsoleFailure = 0;
}
