#include "oxset/command_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/console.h"
#include "common/dos_file.h"
#include "common/program_exit.h"
#include "common/runtime_error.h"
#include "oxset/definition_table.h"
#include "oxset/environment_block.h"
#include "oxset/file_opening.h"

BoundedString<255> CmdFileName;
ByteFile CommandFile;
unsigned char* CommandImage = nullptr;
std::size_t CommandImageSize = 0;

namespace {

constexpr std::string_view kSignature = "Orvex";

// The temporary file; read by the signal handler, so plain storage only.
char temporaryPath[PATH_MAX];
volatile sig_atomic_t temporaryExists = 0;
// Where the new file goes: the CommandFile, or its target through symbolic links.
std::string targetPath;
// Permission bits and owner of the old file, given to the new one.
mode_t oldMode = 0;
uid_t oldOwner = 0;
gid_t oldGroup = 0;

// Blocks the signals that end the program while the temporary file changes
// hands, so the handler sees either no file or a recorded one.
class BreakSignalsBlocked {
 public:
  BreakSignalsBlocked() {
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGHUP);
    sigprocmask(SIG_BLOCK, &blocked, &saved_);
  }
  ~BreakSignalsBlocked() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  BreakSignalsBlocked(const BreakSignalsBlocked&) = delete;
  BreakSignalsBlocked& operator=(const BreakSignalsBlocked&) = delete;

 private:
  sigset_t saved_;
};

[[noreturn]] void NotCorrect() {
  ConsoleLineEnd();
  ConsoleWrite("Ox file is not correct ! ");
  ConsoleLineEnd();
  ExitProgram(0);
}

// The CommandFile's real place: symbolic links are followed to their target.
std::string RealTarget() {
  ResolvedName resolved = ResolveDosName(CmdFileName.View());
  char real[PATH_MAX];
  if (realpath(resolved.path.c_str(), real) != nullptr) return real;
  return resolved.path;
}

// The directory part of `path` with its final '/', or "./" for a bare name.
std::string DirectoryOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// Creates the temporary file next to the target; answers the open file, or
// a file that is not open when it cannot be created (the first write then
// fails with 103, as for a CommandFile that cannot be re-created).
ByteFile CreateTemporaryFile() {
  ByteFile file;
  targetPath = RealTarget();
  const std::string directory = DirectoryOf(targetPath);
  const std::string base = targetPath.substr(targetPath.rfind('/') + 1);  // npos + 1 is 0
  const std::string pattern = directory + "." + base + ".oxset-XXXXXX";
  if (pattern.size() >= sizeof temporaryPath) return file;

  BreakSignalsBlocked guard;
  std::memcpy(temporaryPath, pattern.c_str(), pattern.size() + 1);
  int fd = mkostemp(temporaryPath, O_CLOEXEC);
  if (fd < 0) return file;
  temporaryExists = 1;
  // Ownership can only be kept by a privileged user; otherwise the new file
  // belongs to whoever runs OxSet, as a re-created file would.
  [[maybe_unused]] const int ownerKept = fchown(fd, oldOwner, oldGroup);
  [[maybe_unused]] const int modeKept = fchmod(fd, oldMode);
  file.fd = fd;
  file.isOpen = true;
  return file;
}

}  // namespace

void ResetCommandFileState() {
  CommandImage = nullptr;
  CommandImageSize = 0;
  temporaryExists = 0;
  temporaryPath[0] = '\0';
  targetPath.clear();
  oldMode = 0;
  oldOwner = 0;
  oldGroup = 0;
}

void UpdateCommandFile() {
  if (!OpenByteFile(CommandFile, CmdFileName, "cmd", 'R')) StopWithErrorText();
  std::uint64_t size = 0;
  CheckIo(ByteFileSize(CommandFile, size), "UpdateCommandFile");
  // A file beyond the 16-bit image size would be cut: refused whole.
  if (size > kMaxImageSize) NotCorrect();
  CommandImageSize = static_cast<std::size_t>(size);
  CommandImage = static_cast<unsigned char*>(std::malloc(CommandImageSize + 1));
  if (CommandImage == nullptr) NoMemory();
  CheckIo(BlockRead(CommandFile, CommandImage, CommandImageSize), "UpdateCommandFile");

  if (CommandImageSize < kHeaderLength) NotCorrect();
  if (std::memcmp(CommandImage + kSignatureOffset, kSignature.data(), kSignature.size()) != 0) {
    NotCorrect();
  }
  const std::size_t keepLength =
      CommandImage[kKeepLengthOffset] * 256u + CommandImage[kKeepLengthOffset + 1];
  if (keepLength > CommandImageSize) NotCorrect();

  std::string version = "\r\n\r\nOrvex Ver.";
  version += FormatNumber(CommandImage[kVersionOffset], 2);
  version += FormatNumber(CommandImage[kVersionOffset + 1], 3);
  ConsoleWrite(version);

  struct stat info {};
  if (fstat(CommandFile.fd, &info) == 0) {
    oldMode = info.st_mode & 07777;
    oldOwner = info.st_uid;
    oldGroup = info.st_gid;
  } else {
    oldMode = 0644;
    oldOwner = getuid();
    oldGroup = getgid();
  }
  CheckIo(CloseByteFile(CommandFile), "UpdateCommandFile");

  CommandFile = CreateTemporaryFile();
  CheckIo(BlockWrite(CommandFile, CommandImage, keepLength), "UpdateCommandFile");
}

void AppendConfiguration() {
  const std::uint16_t length = static_cast<std::uint16_t>(UsedLength + 2);
  const unsigned char lengthBytes[2] = {static_cast<unsigned char>(length & 0xFF),
                                        static_cast<unsigned char>(length >> 8)};
  CheckIo(BlockWrite(CommandFile, lengthBytes, sizeof lengthBytes), "AppendConfiguration");
  CheckIo(BlockWrite(CommandFile, DefinitionTable, UsedLength), "AppendConfiguration");
  const unsigned char endOfRecords[2] = {0, 0};
  CheckIo(BlockWrite(CommandFile, endOfRecords, sizeof endOfRecords), "AppendConfiguration");
  CheckIo(BlockWrite(CommandFile, &EnvironmentBlock, sizeof EnvironmentBlock),
          "AppendConfiguration");
}

void CloseCommandFile() {
  if (!CommandFile.isOpen) RunTimeError(kErrorFileNotOpen, "CloseCommandFile");
  if (fsync(CommandFile.fd) != 0) RunTimeError(DosErrorFromErrno(errno), "CloseCommandFile");
  CheckIo(CloseByteFile(CommandFile), "CloseCommandFile");
  {
    BreakSignalsBlocked guard;
    if (rename(temporaryPath, targetPath.c_str()) != 0) {
      RunTimeError(DosErrorFromErrno(errno), "CloseCommandFile");
    }
    temporaryExists = 0;
  }
  // The new directory entry reaches the disk too.
  int fd = open(DirectoryOf(targetPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

void DiscardTemporaryFile() {
  BreakSignalsBlocked guard;
  DiscardTemporaryFileFromSignal();
}

void DiscardTemporaryFileFromSignal() {
  if (temporaryExists) {
    unlink(temporaryPath);
    temporaryExists = 0;
  }
}
