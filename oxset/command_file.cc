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
#include "common/ctrl_break.h"
#include "common/dos_file.h"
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

// The stop for a CommandFile that is not the editor's: answers false.
bool NotCorrect() {
  ConsoleLineEnd();
  ConsoleWrite("Ox file is not correct ! ");
  ConsoleLineEnd();
  return false;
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

  BreakGuard guard;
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

bool UpdateCommandFile() {
  constexpr std::string_view kPlace = "UpdateCommandFile";
  if (!OpenByteFile(CommandFile, CmdFileName, "cmd", 'R')) return StopWithErrorText();
  std::uint64_t size = 0;
  if (!IoSucceeded(ByteFileSize(CommandFile, size), kPlace)) return false;
  // A file beyond the 16-bit image size would be cut: refused whole.
  if (size > kMaxImageSize) return NotCorrect();
  CommandImageSize = static_cast<std::size_t>(size);
  CommandImage = static_cast<unsigned char*>(std::malloc(CommandImageSize + 1));
  if (CommandImage == nullptr) return NoMemory();
  if (!IoSucceeded(BlockRead(CommandFile, CommandImage, CommandImageSize), kPlace)) return false;

  if (CommandImageSize < kHeaderLength) return NotCorrect();
  if (std::memcmp(CommandImage + kSignatureOffset, kSignature.data(), kSignature.size()) != 0) {
    return NotCorrect();
  }
  const std::size_t keepLength =
      CommandImage[kKeepLengthOffset] * 256u + CommandImage[kKeepLengthOffset + 1];
  if (keepLength > CommandImageSize) return NotCorrect();

  std::string version = "\r\n\r\nOrvex Ver.";
  version += FormatNumber(CommandImage[kVersionOffset], 2);
  version += FormatNumber(CommandImage[kVersionOffset + 1], 3);
  ConsoleWrite(version);
  // Nothing is begun on disk after a failed console write.
  if (!CheckConsole()) return false;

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
  if (!IoSucceeded(CloseByteFile(CommandFile), kPlace)) return false;

  // The answer is not examined: a file that is not open makes the first
  // write fail with 103.
  CommandFile = CreateTemporaryFile();
  return IoSucceeded(BlockWrite(CommandFile, CommandImage, keepLength), kPlace);
}

bool AppendConfiguration() {
  constexpr std::string_view kPlace = "AppendConfiguration";
  const std::uint16_t length = static_cast<std::uint16_t>(UsedLength + 2);
  const unsigned char lengthBytes[2] = {static_cast<unsigned char>(length & 0xFF),
                                        static_cast<unsigned char>(length >> 8)};
  const unsigned char endOfRecords[2] = {0, 0};
  return IoSucceeded(BlockWrite(CommandFile, lengthBytes, sizeof lengthBytes), kPlace) &&
         IoSucceeded(BlockWrite(CommandFile, DefinitionTable, UsedLength), kPlace) &&
         IoSucceeded(BlockWrite(CommandFile, endOfRecords, sizeof endOfRecords), kPlace) &&
         IoSucceeded(BlockWrite(CommandFile, &EnvironmentBlock, sizeof EnvironmentBlock), kPlace);
}

bool CloseCommandFile() {
  constexpr std::string_view kPlace = "CloseCommandFile";
  if (!CommandFile.isOpen) return ReportRunTimeError(kErrorFileNotOpen, kPlace);
  if (fsync(CommandFile.fd) != 0) return ReportRunTimeError(DosErrorFromErrno(errno), kPlace);
  if (!IoSucceeded(CloseByteFile(CommandFile), kPlace)) return false;
  {
    BreakGuard guard;
    if (rename(temporaryPath, targetPath.c_str()) != 0) {
      return ReportRunTimeError(DosErrorFromErrno(errno), kPlace);
    }
    temporaryExists = 0;
  }
  // The new directory entry reaches the disk too.
  int fd = open(DirectoryOf(targetPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
  return true;
}

void DiscardTemporaryFile() {
  BreakGuard guard;
  DiscardTemporaryFileFromSignal();
}

void DiscardTemporaryFileFromSignal() {
  if (temporaryExists) {
    unlink(temporaryPath);
    temporaryExists = 0;
  }
}
