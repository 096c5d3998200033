#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "common/dos_file.h"
#include "common/runtime_error.h"
#include "tests/support/temp_dir.h"
#include "tests/support/whole_file.h"

TEST(ByteFile, CreateWriteReadSize) {
  TempDir dir("common-test");
  ByteFile file;
  ASSERT_EQ(CreateByteFile(file, dir / "out.bin"), 0);
  ASSERT_EQ(BlockWrite(file, "\x00\x01\xFF", 3), 0);
  ASSERT_EQ(CloseByteFile(file), 0);
  EXPECT_EQ(ReadFile(dir / "out.bin"), std::string("\x00\x01\xFF", 3));

  ASSERT_EQ(OpenByteFileExisting(file, dir / "out.bin"), 0);
  std::uint64_t size = 0;
  ASSERT_EQ(ByteFileSize(file, size), 0);
  EXPECT_EQ(size, 3u);
  unsigned char bytes[3] = {};
  ASSERT_EQ(BlockRead(file, bytes, 3), 0);
  EXPECT_EQ(bytes[2], 0xFF);
  EXPECT_EQ(CloseByteFile(file), 0);

  // Creating an existing file empties it.
  ASSERT_EQ(CreateByteFile(file, dir / "out.bin"), 0);
  ASSERT_EQ(CloseByteFile(file), 0);
  EXPECT_EQ(ReadFile(dir / "out.bin"), "");
}

TEST(ByteFile, ShortReadIs100) {
  TempDir dir("common-test");
  WriteFile(dir / "short.bin", "abc");
  ByteFile file;
  ASSERT_EQ(OpenByteFileExisting(file, dir / "short.bin"), 0);
  char bytes[4];
  EXPECT_EQ(BlockRead(file, bytes, 4), kErrorReadPastEnd);
  CloseByteFile(file);
}

TEST(ByteFile, WriteToAFullDeviceIs101) {
  ByteFile file;
  ASSERT_EQ(OpenByteFileExisting(file, "/dev/full"), 0);
  EXPECT_EQ(BlockWrite(file, "x", 1), kErrorDiskWrite);
  CloseByteFile(file);
}

TEST(ByteFile, WritePastTheFileSizeLimitIs101AndKeepsWhatFitted) {
  TempDir dir("common-test");
  std::string path = dir / "limited.bin";
  EXPECT_EXIT(
      {
        rlimit limit = {};
        limit.rlim_cur = limit.rlim_max = 10;
        setrlimit(RLIMIT_FSIZE, &limit);
        ByteFile file;
        if (CreateByteFile(file, path) != 0) std::_Exit(1);
        if (BlockWrite(file, "0123456", 7) != 0) std::_Exit(2);
        std::_Exit(BlockWrite(file, "789abc", 6));
      },
      testing::ExitedWithCode(kErrorDiskWrite), "");
  EXPECT_EQ(ReadFile(dir / "limited.bin"), "0123456789");
}

TEST(ByteFile, WriteToAFileThatIsNotOpenIs103) {
  ByteFile never;
  EXPECT_EQ(BlockWrite(never, "x", 1), kErrorFileNotOpen);
  TempDir dir("common-test");
  ByteFile closed;
  ASSERT_EQ(CreateByteFile(closed, dir / "c.bin"), 0);
  ASSERT_EQ(CloseByteFile(closed), 0);
  EXPECT_EQ(BlockWrite(closed, "x", 1), kErrorFileNotOpen);
}

TEST(ByteFile, EmptyNameIsStandardOutputAndClosingLeavesItOpen) {
  EXPECT_EXIT(
      {
        if (freopen("/dev/null", "w", stdout) == nullptr) std::_Exit(1);
        ByteFile file;
        if (CreateByteFile(file, "") != 0 || !file.isStandardOutput) std::_Exit(2);
        if (BlockWrite(file, "copy", 4) != 0) std::_Exit(3);
        CloseByteFile(file);
        std::_Exit(write(STDOUT_FILENO, "x", 1) == 1 ? 0 : 4);
      },
      testing::ExitedWithCode(0), "");
}
