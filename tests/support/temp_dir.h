// A fresh temporary directory for a test, removed with everything in it when
// the object goes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TempDir {
 public:
  // Makes /tmp/<prefix>-XXXXXX with mode 0755. It is always under /tmp, not
  // $TMPDIR, so that a program run as another user can reach it. A test
  // cannot go on without it: the process stops when it cannot be made.
  explicit TempDir(std::string_view prefix = "test");
  // Removes the tree; entries that a test made read-only are opened up first.
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }
  // Names of the entries, sorted.
  std::vector<std::string> Entries() const { return EntriesOf(path_); }
  static std::vector<std::string> EntriesOf(const std::string& directory);

 private:
  std::string path_;
};
