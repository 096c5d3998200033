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
// Where the new file goes: the target at the end of its symbolic links.
std::string targetPath;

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

}  // namespace

void InstallReplacementCalls(const ReplacementCalls& installed) {
  calls = installed;
}

int BeginReplacement(std::string_view name, std::string_view tag, ByteFile& file) {
  file = ByteFile{};
  targetPath = RealTarget(name);
  FileOwner owner;
  if (calls.readOwner(targetPath.c_str(), owner) != 0) {
    owner.mode = 0644;
    owner.user = getuid();
    owner.group = getgid();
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
  // Ownership can only be given by a privileged user; otherwise the new file
  // belongs to whoever makes it, as a re-created file would.
  [[maybe_unused]] const int ownerKept = calls.copyOwner(fd, owner.user, owner.group);
  [[maybe_unused]] const int modeKept = calls.copyMode(fd, owner.mode);
  OpenByteFileOnDescriptor(file, fd, calls.write);
  return 0;
}

int CommitReplacement(ByteFile& file) {
  if (!file.isOpen) return kErrorFileNotOpen;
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
  BreakGuard guard;
  DiscardReplacementFromSignal();
}

void DiscardReplacementFromSignal() {
  if (temporaryExists) {
    calls.remove(temporaryPath);
    temporaryExists = 0;
  }
}
