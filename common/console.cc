#include "common/console.h"

#include <unistd.h>

#include <cstring>

#include "common/error_codes.h"
#include "common/write_fully.h"

namespace {

constexpr std::size_t kBlockSize = 8192;
char pending[kBlockSize];
std::size_t pendingLength = 0;
int deviceState = -1;  // -1 unknown, 0 file or pipe, 1 character device

bool IsDevice() {
  if (deviceState < 0) {
    deviceState = isatty(STDOUT_FILENO) ? 1 : 0;
  }
  return deviceState == 1;
}

// Writes all bytes; a failure breaks the console.
void WriteAll(const char* data, std::size_t count) {
  const int hostError = WriteFully(STDOUT_FILENO, data, count);
  if (hostError == 0) return;
  const int code = DosErrorFromErrno(hostError);
  ConsoleFailure = code == kDosDiskFull ? kErrorDiskWrite : code;
  pendingLength = 0;
}

}  // namespace

int ConsoleFailure = 0;

void ConsoleWrite(std::string_view text) {
  if (ConsoleFailure != 0) return;
  // The common case: the text fits in what is left of the block.
  if (deviceState == 0 && text.size() < kBlockSize - pendingLength) {
    std::memcpy(pending + pendingLength, text.data(), text.size());
    pendingLength += text.size();
    return;
  }
  if (IsDevice()) {
    WriteAll(text.data(), text.size());
    return;
  }
  while (!text.empty() && ConsoleFailure == 0) {
    std::size_t count = std::min(text.size(), kBlockSize - pendingLength);
    std::memcpy(pending + pendingLength, text.data(), count);
    pendingLength += count;
    text.remove_prefix(count);
    if (pendingLength == kBlockSize) ConsoleFlush();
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
  if (pendingLength == 0 || ConsoleFailure != 0) return;
  std::size_t count = pendingLength;
  pendingLength = 0;
  WriteAll(pending, count);
}

void ConsoleResume() {
  ConsoleFailure = 0;
}
