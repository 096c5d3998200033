/*
 * Gives a test its own directory on disk and moves whole files and streams in and out of memory.
 * The constructor of TempDir creates the directory and its destructor walks the tree with
 * RemoveEntry to delete it. The read and write functions work on bytes without any change of line
 * ends, which the comparisons of command files depend on.
 */
#include "tests/oxset/file_fixture.h"

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// The callback of nftw. Its result is that of remove, and anything but 0 ends the walk.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  chmod(path, 0700);
  return remove(path);
}

}  // namespace

// A read may return less than was asked for, so this goes on until end of file or an error. A call
// broken off by a signal is repeated. After an error, the text read so far is returned.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

TempDir::TempDir() {
  // Under /tmp, so that a test that drops root to an ordinary user can reach it.
  std::string pattern = "/tmp/oxset-run-XXXXXX";
  // mkdtemp writes the final name over the X characters, so it needs the string's own writable
  // buffer.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  // mkdtemp gives access to the owner only; 0755 lets other users enter and read.
  chmod(path_.c_str(), 0755);
}

TempDir::~TempDir() {
  // Entries made read-only by a test are opened up on the way.
  chmod(path_.c_str(), 0700);
  // FTW_DEPTH visits the contents before their directory, which must be empty to be removed.
  // FTW_PHYS keeps the walk from following symbolic links out of the tree.
  nftw(path_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// readdir promises no order, hence the sort. A directory that can't be opened gives an empty list.
std::vector<std::string> TempDir::EntriesOf(const std::string& directory) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(directory.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path);
}

// A file that can't be opened reads as an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// lstat looks at the entry itself, so a symbolic link counts even if its target is gone.
bool FileExists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}
