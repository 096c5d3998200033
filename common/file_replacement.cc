#include "common/file_replacement.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/ctrl_break.h"

namespace {

int HostReadOwner(const char* path, FileOwner& owner) {
  struct stat info {};
  if (stat(path, &info) != 0) return -1;
  owner.mode = info.st_mode & 07777;
  owner.user = info.st_uid;
  owner.group = info.st_gid;
  return 0;
}

int HostCreate(char* pattern) {
  return mkostemp(pattern, O_CLOEXEC);
}

void HostFlushDirectory(const char* directory) {
  int fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

// The temporary file; read by the signal handler, so plain storage only.
char temporaryPath[PATH_MAX];
volatile sig_atomic_t temporaryExists = 0;
// Where the new file goes: the target at the end of its symbolic links,
// and the permission bits and owner it had.
std::string targetPath;
FileOwner targetOwner;

// The target's real place: symbolic links are followed to their end.
std::string RealTarget(std::string_view name) {
  ResolvedName resolved = ResolveDosName(name);
  char real[PATH_MAX];
  if (realpath(resolved.path.c_str(), real) != nullptr) return real;
  return resolved.path;
}

// The directory part of `path` with its final '/', or "./" for a bare name.
std::string DirectoryOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

}  // namespace

const ReplacementCalls kHostReplacementCalls = {
    HostReadOwner, HostCreate, ::write, fchmod, fchown, fsync, ::rename, HostFlushDirectory, unlink,
};

namespace {

ReplacementCalls calls = kHostReplacementCalls;

// Whether the owner may not be given: not a privileged user (EPERM), or an
// owner that this user namespace cannot name (EINVAL).
bool MayNotGive(int error) {
  return error == EPERM || error == EINVAL;
}

// Gives the new file the target's owner and group, or its group alone, or
// leaves it the user's: false only for a failure of another kind, errno set.
bool CopyOwner(int fd) {
  if (calls.copyOwner(fd, targetOwner.user, targetOwner.group) == 0) return true;
  if (!MayNotGive(errno)) return false;
  if (calls.copyOwner(fd, static_cast<uid_t>(-1), targetOwner.group) == 0) return true;
  return MayNotGive(errno);
}

}  // namespace

void InstallReplacementCalls(const ReplacementCalls& installed) {
  calls = installed;
}

int BeginReplacement(std::string_view name, std::string_view tag, ByteFile& file) {
  file = ByteFile{};
  targetPath = RealTarget(name);
  if (calls.readOwner(targetPath.c_str(), targetOwner) != 0) {
    targetOwner.mode = 0644;
    targetOwner.user = getuid();
    targetOwner.group = getgid();
  }
  const std::string directory = DirectoryOf(targetPath);
  const std::string base = targetPath.substr(targetPath.rfind('/') + 1);  // npos + 1 is 0
  const std::string pattern = directory + "." + base + "." + std::string(tag) + "-XXXXXX";
  if (pattern.size() >= sizeof temporaryPath) return kDosPathNotFound;

  BreakGuard guard;
  std::memcpy(temporaryPath, pattern.c_str(), pattern.size() + 1);
  int fd = calls.create(temporaryPath);
  if (fd < 0) return DosErrorFromErrno(errno);
  temporaryExists = 1;
  OpenByteFileOnDescriptor(file, fd, calls.write);
  return 0;
}

int CommitReplacement(ByteFile& file) {
  if (!file.isOpen) return kErrorFileNotOpen;
  // The owner goes first: a change of owner clears the set-user-ID bits that
  // the mode then sets.
  if (!CopyOwner(file.fd)) return DosErrorFromErrno(errno);
  if (calls.copyMode(file.fd, targetOwner.mode) != 0) return DosErrorFromErrno(errno);
  if (calls.flush(file.fd) != 0) return DosErrorFromErrno(errno);
  const int closed = CloseByteFile(file);
  if (closed != 0) return closed;
  {
    BreakGuard guard;
    if (calls.rename(temporaryPath, targetPath.c_str()) != 0) return DosErrorFromErrno(errno);
    temporaryExists = 0;
  }
  // The new directory entry reaches the disk too.
  calls.flushDirectory(DirectoryOf(targetPath).c_str());
  return 0;
}

void DiscardReplacement() {
  // Only this program makes a temporary file: none now, none to come.
  if (!temporaryExists) return;
  BreakGuard guard;
  DiscardReplacementFromSignal();
}

void DiscardReplacementFromSignal() {
  if (temporaryExists) {
    calls.remove(temporaryPath);
    temporaryExists = 0;
  }
}
