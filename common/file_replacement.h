// Replacing a file as a whole. The new content goes to a temporary file
// beside the target, written through the byte-file layer; only the commit
// puts it in the target's place (flush, rename, flush of the directory), so a
// failure or a stop on the way leaves the old file byte for byte as it was,
// and a discard removes what was begun. One replacement is under way at a
// time.
//
// The system calls go through a table of functions: the host's, or one that
// a test installs to make any of them fail.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string_view>

#include "common/dos_file.h"

struct FileOwner {
  mode_t mode = 0;  // permission bits
  uid_t user = 0;
  gid_t group = 0;
};

struct ReplacementCalls {
  // The permission bits and owner of the file at `path`, following symbolic
  // links: 0, or -1 with errno.
  int (*readOwner)(const char* path, FileOwner& owner);
  // Creates and opens a new file from `pattern`, whose last six characters
  // "XXXXXX" it replaces with a unique name: the descriptor, or -1 with errno.
  int (*create)(char* pattern);
  // Writes as write(2) does.
  ssize_t (*write)(int fd, const void* data, std::size_t count);
  // Sets the permission bits, and the owner: 0, or -1 with errno.
  int (*copyMode)(int fd, mode_t mode);
  int (*copyOwner)(int fd, uid_t user, gid_t group);
  // Flushes the file's content to the disk: 0, or -1 with errno.
  int (*flush)(int fd);
  // Puts the file `from` in the place of `to`: 0, or -1 with errno.
  int (*rename)(const char* from, const char* to);
  // Flushes the entries of a directory to the disk, as far as it can.
  void (*flushDirectory)(const char* directory);
  // Removes the file; async-signal-safe.
  int (*remove)(const char* path);
};

// The host's system calls.
extern const ReplacementCalls kHostReplacementCalls;
// The calls that every replacement makes until the next install.
void InstallReplacementCalls(const ReplacementCalls& calls);

// Begins replacing the file `name`, a DOS name as for CreateByteFile, at
// the end of its symbolic links: notes its permission bits and owner (0644
// and the user's own when they cannot be read), creates
// ".<its name>.<tag>-XXXXXX" in its directory and opens `file` on it.
// Answers 0, or the DOS error of the failed creation, with `file` not open
// and nothing left behind.
int BeginReplacement(std::string_view name, std::string_view tag, ByteFile& file);

// Gives the new file the noted owner and group, where the user may (only a
// privileged user gives a file away; the group alone is kept where the user
// belongs to it), and then the noted permission bits; flushes it to the disk,
// closes it and puts it in the target's place, then flushes the directory.
// Answers 0, or the error code: 103 for a file that is not open, else that of
// the failed owner or mode copy, flush, close or rename, with the temporary
// file left for DiscardReplacement.
int CommitReplacement(ByteFile& file);

// Removes the temporary file of a replacement that was not committed.
void DiscardReplacement();
// The same for a Ctrl-C action: async-signal-safe.
void DiscardReplacementFromSignal();
