#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "common/dos_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/whole_file.h"

TEST(DosErrors, HostErrorsMapToDosNumbers) {
  struct Case {
    int hostError;
    int dosError;
  };
  const Case cases[] = {
      {ENOENT, 2}, {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {EMFILE, 4}, {ENFILE, 4},
      {EACCES, 5}, {EPERM, 5},   {EROFS, 5},        {EISDIR, 5}, {EBADF, 6},
      {ENOMEM, 8}, {ENOSPC, 39}, {EIO, 31},         {EXDEV, 31},
  };
  for (const Case& c : cases) EXPECT_EQ(DosErrorFromErrno(c.hostError), c.dosError) << c.hostError;
}

TEST(DosErrors, FailedOpensReportTheirDosNumber) {
  TempDir dir("common-test");
  ByteFile file;
  TextFile text;
  EXPECT_EQ(OpenTextRead(text, dir / "missing.def"), kDosFileNotFound);
  EXPECT_EQ(OpenByteFileExisting(file, dir / "missing.cmd"), kDosFileNotFound);
  EXPECT_EQ(CreateByteFile(file, dir / "nodir/out.txt"), kDosPathNotFound);
  EXPECT_EQ(OpenTextRead(text, dir / "nodir/in.def"), kDosPathNotFound);
  EXPECT_EQ(CreateByteFile(file, dir / std::string(300, 'n')), kDosPathNotFound);
  EXPECT_EQ(OpenTextRead(text, dir.Path()), kDosAccessDenied);  // a directory
  EXPECT_EQ(CreateByteFile(file, dir.Path()), kDosAccessDenied);
}

TEST(DosErrors, ReadOnlyFileIsAccessDeniedForAnOrdinaryUser) {
  // Root may write a file whose mode is read-only; check as the user nobody.
  TempDir dir("common-test");
  WriteFile(dir / "ro.cmd", "x");
  chmod((dir / "ro.cmd").c_str(), 0444);
  chmod(dir.Path().c_str(), 0755);
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(1);
        ByteFile file;
        std::_Exit(OpenByteFileExisting(file, dir / "ro.cmd"));
      },
      testing::ExitedWithCode(kDosAccessDenied), "");
}

TEST(DosNames, NulInAnyCaseIsTheNullDevice) {
  for (const char* name : {"NUL", "nul", "Nul.txt", "some/dir/nul", "NUL.", "x/NuL.dat"}) {
    EXPECT_EQ(ResolveDosName(name).target, DosTarget::kNullDevice) << name;
  }
  for (const char* name : {"NULL", "anul", "nul/file", "NULX.TXT"}) {
    EXPECT_EQ(ResolveDosName(name).target, DosTarget::kPath) << name;
  }
  ByteFile file;
  ASSERT_EQ(CreateByteFile(file, "nul.txt"), 0);
  EXPECT_TRUE(file.isNullDevice);
  EXPECT_EQ(BlockWrite(file, "gone", 4), 0);
  EXPECT_EQ(CloseByteFile(file), 0);
  EXPECT_EQ(ResolveDosName("").target, DosTarget::kStandardOutput);
}

TEST(DosNames, NamesAreBlindToLetterCase) {
  TempDir dir("common-test");
  mkdir((dir / "Keys").c_str(), 0755);
  WriteFile(dir / "Keys/My.Def", "content");
  EXPECT_EQ(ResolveDosName(dir / "KEYS/MY.DEF").path, dir / "Keys/My.Def");
  EXPECT_EQ(ResolveDosName(dir / "keys/my.def").path, dir / "Keys/My.Def");

  TextFile text;
  ASSERT_EQ(OpenTextRead(text, dir / "KEYS/my.DEF"), 0);
  CloseText(text);

  // Re-creating an existing file keeps its name on disk.
  ByteFile file;
  ASSERT_EQ(CreateByteFile(file, dir / "keys/MY.def"), 0);
  BlockWrite(file, "new", 3);
  CloseByteFile(file);
  EXPECT_EQ(ReadFile(dir / "Keys/My.Def"), "new");

  // A name that matches nothing is created as typed.
  ASSERT_EQ(CreateByteFile(file, dir / "Keys/NEW.Cmd"), 0);
  CloseByteFile(file);
  EXPECT_EQ(ReadFile(dir / "Keys/NEW.Cmd"), "");

  // Two entries that differ only in case: the name is taken as typed.
  WriteFile(dir / "Keys/twin", "a");
  WriteFile(dir / "Keys/TWIN", "b");
  EXPECT_EQ(ResolveDosName(dir / "Keys/Twin").path, dir / "Keys/Twin");
  EXPECT_EQ(ResolveDosName(dir / "Keys/TWIN").path, dir / "Keys/TWIN");
}
