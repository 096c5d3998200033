#include "common/console.h"

#include <unistd.h>

#include <cstring>

#include "common/dos_file.h"
#include "common/runtime_error.h"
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

// Writes all bytes; answers 0 or the DOS error code of the failure.
int WriteAll(const char* data, std::size_t count) {
  const int hostError = WriteFully(STDOUT_FILENO, data, count);
  return hostError == 0 ? 0 : DosErrorFromErrno(hostError);
}

void CheckWrite(int code) {
  if (code == 0) return;
  // The report itself goes to standard output; drop what could not be written.
  pendingLength = 0;
  if (code == kDosDiskFull) code = kErrorDiskWrite;
  RunTimeError(code, "ConsoleWrite");
}

}  // namespace

void ConsoleWrite(std::string_view text) {
  // The common case: the text fits in what is left of the block.
  if (deviceState == 0 && text.size() < kBlockSize - pendingLength) {
    std::memcpy(pending + pendingLength, text.data(), text.size());
    pendingLength += text.size();
    return;
  }
  if (IsDevice()) {
    CheckWrite(WriteAll(text.data(), text.size()));
    return;
  }
  while (!text.empty()) {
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

void ConsoleWriteNumber(long number, int width) {
  ConsoleWrite(FormatNumber(number, width));
}

void ConsoleFlush() {
  if (pendingLength == 0) return;
  std::size_t count = pendingLength;
  pendingLength = 0;
  CheckWrite(WriteAll(pending, count));
}
