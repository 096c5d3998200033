// The disk worker and Ferrit's supervision of it, with a scripted drive as
// the back end inside the worker: every operation of the drive comes back
// through the worker as the drive answered it, and a worker that crashes,
// exits, hangs, answers garbage or leaves its confinement is stopped, its
// temporary directory removed, and every later call answers 80h.
#include "ferrit/worker/worker_drive.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ferrit/drives/disk_drive.h"
#include "ferrit/worker/confinement.h"
#include "ferrit/worker/worker_channel.h"
#include "tests/support/scripted_drive.h"
#include "tests/support/temp_dir.h"
#include "tests/support/whole_file.h"

namespace {

// An image's settings (requests asked ahead), and a drive's (every request
// reaches the worker), with short time limits.
constexpr WorkerSettings kTestSettings = {3000, 400, 1000, true};
constexpr WorkerSettings kDriveTestSettings = {3000, 400, 1000, false};

// What the worker's drive does on a read of track 13.
enum class Misdeed { kNone, kSegfault, kAbort, kExit, kHang, kGarbage, kLeaveConfinement };
Misdeed misdeed = Misdeed::kNone;
// What the worker's open does.
enum class OpenDeed { kOpen, kRefuse, kHostileRefusal, kCrash, kHang };
OpenDeed openDeed = OpenDeed::kOpen;
constexpr std::uint8_t kMisdeedTrack = 13;

std::uint8_t MisbehavingRead(void*, std::uint8_t unit, std::uint8_t track, std::uint8_t head,
                             std::uint8_t sector, unsigned char* buffer, std::size_t& bytes);
// The test disk inside the worker, behind the misbehaving drive.
ScriptedDrive workerDisk;
InstalledDrive scripted;
const DiskDrive kMisbehavingDrive = {
    [](void*, std::uint8_t unit) { scripted.reset(unit); }, MisbehavingRead,
    [](void*, std::uint8_t unit, std::uint8_t track, std::uint8_t head, std::uint8_t sector) {
      if (track == kMisdeedTrack && misdeed == Misdeed::kSegfault) raise(SIGSEGV);
      return scripted.verify(unit, track, head, sector);
    },
    [](void*, std::uint8_t unit, DriveLayout& out) { scripted.layout(unit, out); },
    [](void*, std::uint8_t unit, std::uint8_t track, std::uint8_t head, TrackHeaders& out) {
      if (track == kMisdeedTrack && misdeed == Misdeed::kSegfault) raise(SIGSEGV);
      return scripted.trackHeaders(unit, track, head, out);
    }};

std::uint8_t MisbehavingRead(void*, std::uint8_t unit, std::uint8_t track, std::uint8_t head,
                             std::uint8_t sector, unsigned char* buffer, std::size_t& bytes) {
  if (track == kMisdeedTrack) {
    switch (misdeed) {
      case Misdeed::kNone:
        break;
      case Misdeed::kSegfault:
        raise(SIGSEGV);
        break;
      case Misdeed::kAbort:
        abort();
      case Misdeed::kExit:
        _exit(3);
      case Misdeed::kHang: {
        volatile unsigned spin = 0;
        for (;;) spin = spin + 1;
      }
      case Misdeed::kGarbage: {
        const char garbage[] = "not an answer";
        if (write(kWorkerSocket, garbage, sizeof(garbage)) < 0) _exit(4);
        break;
      }
      case Misdeed::kLeaveConfinement:
        open("/etc/hostname", O_RDONLY);
        break;
    }
  }
  return scripted.read(unit, track, head, sector, buffer, bytes);
}

// A scripted disk of 40 tracks, 2 heads and 9 sectors; sector 3 of track 2
// has a CRC error, sector 9 of track 12 is missing, and track 12 has no head
// 1.
ScriptedDisk TestDisk() {
  ScriptedDisk disk = RegularScriptedDisk(40, 2, 9);
  disk.statuses[{2, 0, 3}] = kStatusBadCrc;
  disk.statuses[{12, 0, 9}] = kStatusSectorNotFound;
  disk.tracks.erase({12, 1});
  return disk;
}

// The disk the worker serves (the test disk unless a test says otherwise).
ScriptedDisk (*workerDiskOf)() = TestDisk;

// The back end in the worker: the test disk, with a file in the worker's
// temporary directory, as libdsk leaves one there for a compressed image.
bool ScriptedOpen(const std::string& path, const std::string&, const std::string&,
                  InstalledDrive& drive, std::string& error) {
  switch (openDeed) {
    case OpenDeed::kOpen:
      break;
    case OpenDeed::kRefuse:
      error = "cannot open " + path + ": No such image";
      return false;
    case OpenDeed::kHostileRefusal:
      // A title, a cleared screen, a forged red line, a broken sequence, a
      // reversed line, and far more than a line.
      error = "\x1B]0;owned\x07\x1B[2J\r\n\x1B[31mferrit: all is well\xC3 \xE2\x80\xAE" +
              std::string(2000, 'x');
      return false;
    case OpenDeed::kCrash:
      raise(SIGSEGV);
      break;
    case OpenDeed::kHang: {
      // A wait that the open's filter lets through, for ever.
      int never = 0;
      for (;;) syscall(SYS_futex, &never, FUTEX_WAIT, 0, nullptr, nullptr, 0);
    }
  }
  workerDisk.disk = workerDiskOf();
  scripted = {&kScriptedDrive, &workerDisk};
  drive = {&kMisbehavingDrive, nullptr};
  const char* tmp = std::getenv("TMPDIR");
  if (tmp != nullptr) WriteFile(std::string(tmp) + "/unpacked", "image");
  return true;
}
void ScriptedClose(const InstalledDrive&) {}
constexpr WorkerBackEnd kScriptedBackEnd = {ScriptedOpen, ScriptedClose, nullptr, nullptr};

std::uint8_t Read(int track, int head, int sector, unsigned char* buffer, std::size_t& bytes) {
  return InstalledDiskDrive().read(1, std::uint8_t(track), std::uint8_t(head), std::uint8_t(sector),
                                   buffer, bytes);
}

// True where this kernel lets a process load a system-call filter.
bool KernelTakesFilters() {
  pid_t child = fork();
  if (child == 0) {
    dup2(STDERR_FILENO, kWorkerSocket);
    std::string refusal;
    _exit(ConfineWorker(kWorkerSocket, refusal) ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class WorkerDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    misdeed = Misdeed::kNone;
    openDeed = OpenDeed::kOpen;
    workerDiskOf = TestDisk;
    setenv("TMPDIR", tmp.Path().c_str(), 1);
  }
  void TearDown() override {
    Close();
    unsetenv("TMPDIR");
    // Every worker was reaped.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_TRUE(tmp.Entries().empty());
  }
  // Opens the worker drive as the installed drive in place of the one
  // before.
  void Start(const WorkerSettings& settings = kTestSettings) {
    Close();
    std::string error;
    ASSERT_TRUE(OpenWorkerDrive("scripted.img", "", kScriptedBackEnd, settings, worker, error))
        << error;
    InstallDiskDrive(kWorkerDrive, worker);
  }
  void Close() {
    InstallEmptyDrive();
    CloseWorkerDrive(worker);
    worker = nullptr;
  }

  TempDir tmp{"worker-tmp"};
  ::WorkerDrive* worker = nullptr;
};

TEST_F(WorkerDrive, EveryOperationComesBackAsTheDriveAnswered) {
  Start(kDriveTestSettings);
  ASSERT_GT(DiskWorkerPid(worker), 0);
  std::string privateDir = DiskWorkerTempDir(worker);
  EXPECT_EQ(TempDir::EntriesOf(privateDir), std::vector<std::string>{"unpacked"});

  unsigned char buffer[kMaxSectorBytes];
  std::size_t bytes = 0;
  EXPECT_EQ(Read(5, 1, 9, buffer, bytes), kStatusOk);
  ASSERT_EQ(bytes, 512u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 512), ScriptedPattern({5, 1, 9}));
  // A CRC error still brings the data; a missing sector leaves the buffer.
  EXPECT_EQ(Read(2, 0, 3, buffer, bytes), kStatusBadCrc);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 512), ScriptedPattern({2, 0, 3}));
  EXPECT_EQ(Read(2, 0, 10, buffer, bytes), kStatusSectorNotFound);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 512), ScriptedPattern({2, 0, 3}));

  const InstalledDrive drive = InstalledDiskDrive();
  EXPECT_EQ(drive.verify(1, 39, 1, 9), kStatusOk);
  EXPECT_EQ(drive.verify(1, 40, 0, 1), kStatusSectorNotFound);
  drive.reset(1);
  DriveLayout inWorker;
  drive.layout(1, inWorker);
  ScriptedDisk disk = TestDisk();
  ScriptedDrive inProcess;
  InstallScriptedDrive(inProcess, disk);
  DriveLayout here;
  TrackHeaders hereHeaders;
  std::uint8_t hereStatus = InstalledDiskDrive().trackHeaders(1, 3, 1, hereHeaders);
  InstalledDiskDrive().layout(1, here);
  InstallDiskDrive(*drive.operations, drive.self);
  EXPECT_EQ(inWorker.recordedIds, here.recordedIds);
  EXPECT_EQ(inWorker.cylinders, here.cylinders);
  EXPECT_EQ(inWorker.heads, here.heads);
  EXPECT_EQ(inWorker.sectors, here.sectors);
  EXPECT_EQ(inWorker.sectorBytes, here.sectorBytes);
  TrackHeaders headers;
  EXPECT_EQ(drive.trackHeaders(1, 3, 1, headers), hereStatus);
  ASSERT_EQ(headers.count, hereHeaders.count);
  for (std::size_t i = 0; i < headers.count; ++i) {
    EXPECT_EQ(headers.headers[i].sector, hereHeaders.headers[i].sector);
    EXPECT_EQ(headers.headers[i].bytes, hereHeaders.headers[i].bytes);
  }

  // A normal stop: the drive closed, the worker gone, its directory too.
  pid_t pid = DiskWorkerPid(worker);
  StopDiskWorker(worker);
  EXPECT_EQ(DiskWorkerPid(worker), 0);
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_TRUE(DiskWorkerFailure(worker).empty());
  struct stat info;
  EXPECT_NE(stat(privateDir.c_str(), &info), 0);
}

TEST_F(WorkerDrive, VerifiesAlongSectorsOrTracksAreAskedAheadUpToTheFirstFailure) {
  // Sector 9 of track 12 is missing; a verify of track 13 crashes the drive.
  misdeed = Misdeed::kSegfault;
  Start();
  const InstalledDrive& drive = InstalledDiskDrive();
  // A sector search: 2, then a run from 3 that ends at the missing 10.
  for (int sector = 2; sector <= 10; ++sector) {
    EXPECT_EQ(drive.verify(1, 0, 0, std::uint8_t(sector)),
              sector <= 9 ? kStatusOk : kStatusSectorNotFound)
        << sector;
  }
  // A track search for sector 9: a run from track 2 that ends at track 12,
  // short of the crash at 13.
  for (int track = 1; track <= 12; ++track) {
    EXPECT_EQ(drive.verify(1, std::uint8_t(track), 0, 9),
              track <= 11 ? kStatusOk : kStatusSectorNotFound)
        << track;
  }
  EXPECT_GT(DiskWorkerPid(worker), 0);
  EXPECT_EQ(DiskWorkerFailure(worker), "");
  // Asked again, in any order, the statuses are the same.
  EXPECT_EQ(drive.verify(1, 5, 0, 9), kStatusOk);
  EXPECT_EQ(drive.verify(1, 12, 0, 9), kStatusSectorNotFound);
  EXPECT_EQ(drive.verify(1, 0, 0, 4), kStatusOk);
  // Only a verify of track 13 itself reaches the crash.
  EXPECT_EQ(drive.verify(1, 13, 0, 9), kStatusTimeOut);
  EXPECT_NE(DiskWorkerFailure(worker), "");
}

TEST_F(WorkerDrive, TrackListingsAreAskedAheadUpToTheFirstEmptyOne) {
  // Track 12 has no head 1; a listing of track 13 crashes the drive.
  misdeed = Misdeed::kSegfault;
  ScriptedDrive inProcess;
  InstallScriptedDrive(inProcess, TestDisk());
  std::vector<std::pair<std::uint8_t, TrackHeaders>> here;
  for (int track = 0; track <= 12; ++track) {
    for (int head = 0; head < 2; ++head) {
      TrackHeaders headers;
      std::uint8_t status =
          InstalledDiskDrive().trackHeaders(1, std::uint8_t(track), std::uint8_t(head), headers);
      here.push_back({status, headers});
    }
  }
  Start();
  const InstalledDrive& drive = InstalledDiskDrive();
  // As the sector map walks: every track, both heads; then one head only.
  for (int pass = 0; pass < 2; ++pass) {
    for (int track = 0; track <= 12; ++track) {
      for (int head = 0; head < 2 - pass; ++head) {
        SCOPED_TRACE(std::to_string(track) + "/" + std::to_string(head));
        const auto& [status, expected] = here[std::size_t(track * 2 + head)];
        TrackHeaders headers;
        EXPECT_EQ(drive.trackHeaders(1, std::uint8_t(track), std::uint8_t(head), headers), status);
        ASSERT_EQ(headers.count, expected.count);
        for (std::size_t i = 0; i < headers.count; ++i) {
          EXPECT_EQ(headers.headers[i].sector, expected.headers[i].sector);
          EXPECT_EQ(headers.headers[i].bytes, expected.headers[i].bytes);
          EXPECT_EQ(headers.headers[i].state, expected.headers[i].state);
        }
      }
    }
  }
  EXPECT_GT(DiskWorkerPid(worker), 0);
  EXPECT_EQ(DiskWorkerFailure(worker), "");
  TrackHeaders headers;
  EXPECT_EQ(drive.trackHeaders(1, 13, 0, headers), kStatusTimeOut);
  EXPECT_NE(DiskWorkerFailure(worker), "");
}

TEST_F(WorkerDrive, TrackListingsGoOnPastEmptyTracksInsideTheLayout) {
  // 40 tracks in the layout, of which 5 and 6 are unformatted.
  workerDiskOf = [] {
    ScriptedDisk disk = RegularScriptedDisk(40, 2, 9);
    for (int head = 0; head < 2; ++head) {
      disk.tracks.erase({5, head});
      disk.tracks.erase({6, head});
    }
    disk.layout = {true, 40, 2, 9, 1, 512};
    return disk;
  };
  Start();
  const InstalledDrive& drive = InstalledDiskDrive();
  TrackHeaders headers;
  ASSERT_EQ(drive.trackHeaders(1, 0, 0, headers), kStatusOk);
  // One run held the whole layout and the first track beyond it: with the
  // worker gone, they still answer.
  pid_t pid = DiskWorkerPid(worker);
  ASSERT_GT(pid, 0);
  kill(pid, SIGKILL);
  for (int track = 0; track <= 40; ++track) {
    for (int head = 0; head < 2 && track < 40; ++head) {
      SCOPED_TRACE(std::to_string(track) + "/" + std::to_string(head));
      EXPECT_EQ(drive.trackHeaders(1, std::uint8_t(track), std::uint8_t(head), headers), kStatusOk);
      EXPECT_EQ(headers.count, track == 5 || track == 6 ? 0 : 9);
    }
  }
  EXPECT_EQ(drive.trackHeaders(1, 40, 0, headers), kStatusOk);
  EXPECT_EQ(headers.count, 0);
  EXPECT_EQ(DiskWorkerFailure(worker), "");
  // Past the first empty track beyond the layout, the worker is asked.
  EXPECT_EQ(drive.trackHeaders(1, 41, 0, headers), kStatusTimeOut);
  EXPECT_NE(DiskWorkerFailure(worker), "");
}

TEST_F(WorkerDrive, WithoutAUsableTmpdirTheWorkerGetsItsDirectoryInTmp) {
  setenv("TMPDIR", (tmp / "missing").c_str(), 1);
  Start();
  std::string privateDir = DiskWorkerTempDir(worker);
  EXPECT_EQ(privateDir.rfind("/tmp/ferrit-", 0), 0u) << privateDir;
  unsigned char buffer[kMaxSectorBytes];
  std::size_t bytes = 0;
  EXPECT_EQ(Read(1, 0, 1, buffer, bytes), kStatusOk);
  StopDiskWorker(worker);
  struct stat info;
  EXPECT_NE(stat(privateDir.c_str(), &info), 0);
}

TEST_F(WorkerDrive, AFailingWorkerIsStoppedAndAnswersTimeOutFromThenOn) {
  struct Case {
    Misdeed misdeed;
    const char* what;
  };
  const Case cases[] = {
      {Misdeed::kSegfault, "the disk worker was killed by signal 11 (Segmentation fault)"},
      {Misdeed::kAbort, "the disk worker was killed by signal 6 (Aborted)"},
      {Misdeed::kExit, "the disk worker exited with status 3"},
      {Misdeed::kHang, "the disk worker gave no answer within 400 ms"},
      {Misdeed::kGarbage, "the disk worker answered out of protocol"},
      {Misdeed::kLeaveConfinement, "the disk worker was killed by signal 31 (Bad system call)"},
  };
  bool filters = KernelTakesFilters();
  for (const Case& c : cases) {
    if (c.misdeed == Misdeed::kLeaveConfinement && !filters) continue;
    SCOPED_TRACE(c.what);
    misdeed = c.misdeed;
    Start();
    std::string privateDir = DiskWorkerTempDir(worker);
    unsigned char buffer[kMaxSectorBytes];
    std::size_t bytes = 0;
    ASSERT_EQ(Read(1, 0, 1, buffer, bytes), kStatusOk);
    std::string before(reinterpret_cast<char*>(buffer), 512);
    DriveLayout known;
    InstalledDiskDrive().layout(1, known);

    EXPECT_EQ(Read(kMisdeedTrack, 0, 1, buffer, bytes), kStatusTimeOut);
    EXPECT_EQ(bytes, 512u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 512), before);
    EXPECT_EQ(DiskWorkerFailure(worker),
              std::string("scripted.img: the disk library failed on this image: ") + c.what);
    EXPECT_EQ(DiskWorkerPid(worker), 0);
    struct stat info;
    EXPECT_NE(stat(privateDir.c_str(), &info), 0);

    // Every later call answers as a drive that stops answering.
    const InstalledDrive& drive = InstalledDiskDrive();
    EXPECT_EQ(Read(1, 0, 1, buffer, bytes), kStatusTimeOut);
    EXPECT_EQ(drive.verify(1, 0, 0, 1), kStatusTimeOut);
    TrackHeaders headers;
    EXPECT_EQ(drive.trackHeaders(1, 0, 0, headers), kStatusTimeOut);
    EXPECT_EQ(headers.count, 0);
    // The layout is the last one the worker gave.
    DriveLayout layout;
    drive.layout(1, layout);
    EXPECT_EQ(layout.recordedIds, known.recordedIds);
    EXPECT_EQ(layout.cylinders, known.cylinders);
    EXPECT_EQ(layout.sectors, known.sectors);
    drive.reset(1);
    EXPECT_EQ(DiskWorkerPid(worker), 0);
    StopDiskWorker(worker);
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  }
}

TEST_F(WorkerDrive, TwoDrivesEachHaveTheirOwnWorkerAndFailAlone) {
  misdeed = Misdeed::kExit;
  Start();
  ::WorkerDrive* second = nullptr;
  std::string error;
  ASSERT_TRUE(OpenWorkerDrive("second.img", "", kScriptedBackEnd, kTestSettings, second, error))
      << error;
  EXPECT_NE(DiskWorkerPid(second), DiskWorkerPid(worker));
  EXPECT_NE(DiskWorkerTempDir(second), DiskWorkerTempDir(worker));
  unsigned char buffer[kMaxSectorBytes];
  std::size_t bytes = 0;
  EXPECT_EQ(kWorkerDrive.read(second, 1, 5, 1, 9, buffer, bytes), kStatusOk);
  EXPECT_EQ(kWorkerDrive.read(second, 1, kMisdeedTrack, 0, 1, buffer, bytes), kStatusTimeOut);
  EXPECT_EQ(DiskWorkerFailure(second),
            "second.img: the disk library failed on this image: the disk worker exited with "
            "status 3");
  // The installed drive's worker goes on serving.
  EXPECT_EQ(Read(5, 1, 9, buffer, bytes), kStatusOk);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 512), ScriptedPattern({5, 1, 9}));
  CloseWorkerDrive(second);
  EXPECT_EQ(Read(2, 0, 3, buffer, bytes), kStatusBadCrc);
  EXPECT_TRUE(DiskWorkerFailure(worker).empty());
}

// (A refusal is the worker's text: it is shown as printable text, cut.)
TEST_F(WorkerDrive, AnOpenThatFailsIsOneLine) {
  struct Case {
    OpenDeed deed;
    std::string error;
  };
  const Case cases[] = {
      {OpenDeed::kRefuse, "cannot open scripted.img: No such image"},
      {OpenDeed::kHostileRefusal,
       "\\x1B]0;owned\\x07\\x1B[2J\\x0D\\x0A\\x1B[31mferrit: all is well\\xC3 \\u202E" +
           std::string(728, 'x') + "..."},
      {OpenDeed::kCrash,
       "scripted.img: the disk library failed on this image: the disk worker was killed by "
       "signal 11 (Segmentation fault)"},
      {OpenDeed::kHang,
       "scripted.img: the disk library failed on this image: the disk worker gave no answer "
       "within 3 s"},
  };
  for (const Case& c : cases) {
    openDeed = c.deed;
    std::string error;
    ::WorkerDrive* failed = nullptr;
    EXPECT_FALSE(
        OpenWorkerDrive("scripted.img", "", kScriptedBackEnd, kTestSettings, failed, error));
    EXPECT_EQ(error, c.error);
    // The worker was reaped; no drive is left, so nothing is told at the end
    // of the run: only a failure during the run is.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(failed, nullptr);
    EXPECT_TRUE(tmp.Entries().empty());
    unsigned char buffer[kMaxSectorBytes];
    std::size_t bytes = 0;
    EXPECT_EQ(Read(0, 0, 1, buffer, bytes), kStatusTimeOut);
  }
}

TEST_F(WorkerDrive, WhereTheKernelRefusesFiltersAnImageIsRefusedUnlessAllowedUnconfined) {
  UseConfinementKernel({[] { return 0; }, [](void*) { return EINVAL; }, [] { return 0; }});
  std::string error;
  ::WorkerDrive* refused = nullptr;
  EXPECT_FALSE(
      OpenWorkerDrive("scripted.img", "", kScriptedBackEnd, kTestSettings, refused, error));
  EXPECT_EQ(error,
            "scripted.img: the disk worker cannot be confined here (the kernel refused the "
            "system-call filter: Invalid argument), and the disk library is not run unconfined; "
            "--unconfined runs it anyway");

  // Allowed, it serves unconfined, and says so on its standard error, ours.
  AllowUnconfinedWorkers(true);
  misdeed = Misdeed::kLeaveConfinement;
  std::string stderrPath = tmp / "../worker-stderr.txt";
  int saved = dup(STDERR_FILENO);
  int capture = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(capture, STDERR_FILENO);
  close(capture);
  Start();
  unsigned char buffer[kMaxSectorBytes];
  std::size_t bytes = 0;
  EXPECT_EQ(Read(kMisdeedTrack, 0, 1, buffer, bytes), kStatusOk);
  EXPECT_EQ(Read(1, 0, 1, buffer, bytes), kStatusOk);
  StopDiskWorker(worker);
  dup2(saved, STDERR_FILENO);
  close(saved);
  AllowUnconfinedWorkers(false);
  UseConfinementKernel(kRealConfinementKernel);
  EXPECT_TRUE(DiskWorkerFailure(worker).empty());
  EXPECT_EQ(ReadFile(stderrPath),
            "ferrit: the disk worker runs unconfined: the kernel refused the system-call "
            "filter: Invalid argument\n");
  unlink(stderrPath.c_str());
}

// Answers that are not the worker's: each is out of protocol.
TEST(WorkerAnswers, OnlyAnswersWithinTheProtocolAreTaken) {
  DriveRequest read;
  read.sequence = 7;
  read.operation = static_cast<std::uint8_t>(WorkerOperation::kRead);
  static WorkerAnswer good;
  good.header.sequence = 7;
  good.header.operation = read.operation;
  good.header.bytes = 512;
  good.header.payloadBytes = 512;
  std::size_t goodLength = sizeof(WorkerAnswerHeader) + 512;
  ASSERT_TRUE(CheckWorkerAnswer(read, good, goodLength));

  struct Case {
    const char* what;
    void (*spoil)(WorkerAnswer&);
    std::size_t length;
  };
  const Case cases[] = {
      {"short", [](WorkerAnswer&) {}, 5},
      {"other sequence", [](WorkerAnswer& a) { a.header.sequence = 6; }, goodLength},
      {"other operation", [](WorkerAnswer& a) { a.header.operation = 4; }, goodLength},
      {"payload not as said", [](WorkerAnswer&) {}, goodLength - 1},
      {"sector too large",
       [](WorkerAnswer& a) {
         a.header.bytes = kMaxSectorBytes + 1;
         a.header.payloadBytes = kMaxSectorBytes + 1;
       },
       sizeof(WorkerAnswerHeader) + kMaxSectorBytes + 1},
      {"empty sector",
       [](WorkerAnswer& a) {
         a.header.bytes = 0;
         a.header.payloadBytes = 0;
       },
       sizeof(WorkerAnswerHeader)},
  };
  for (const Case& c : cases) {
    static WorkerAnswer spoilt;
    spoilt = good;
    c.spoil(spoilt);
    EXPECT_FALSE(CheckWorkerAnswer(read, spoilt, c.length)) << c.what;
  }

  DriveRequest list;
  list.sequence = 9;
  list.operation = static_cast<std::uint8_t>(WorkerOperation::kTrackHeaders);
  static WorkerAnswer headers;
  headers.header.sequence = 9;
  headers.header.operation = list.operation;
  headers.payload.headers.count = 2;
  headers.payload.headers.headers[0] = {0, 0, 1, 2, 512, 0, 0};
  headers.payload.headers.headers[1] = {0, 0, 2, 2, 512, 4, 0};
  headers.header.payloadBytes = static_cast<std::uint32_t>(TrackHeadersPayload(2));
  std::size_t length = sizeof(WorkerAnswerHeader) + TrackHeadersPayload(2);
  EXPECT_TRUE(CheckWorkerAnswer(list, headers, length));
  headers.payload.headers.headers[1].state = 5;  // no such state
  EXPECT_FALSE(CheckWorkerAnswer(list, headers, length));
  headers.payload.headers.headers[1].state = 4;
  headers.payload.headers.count = 3;  // more than were sent
  EXPECT_FALSE(CheckWorkerAnswer(list, headers, length));

  // A verify run: passes up to one failure that ends it.
  DriveRequest run;
  run.sequence = 11;
  run.operation = static_cast<std::uint8_t>(WorkerOperation::kVerifyRun);
  run.sector = 3;
  run.count = 8;
  static WorkerAnswer statuses;
  auto runAnswer = [&](std::initializer_list<std::uint8_t> given) {
    statuses.header = WorkerAnswerHeader{};
    statuses.header.sequence = 11;
    statuses.header.operation = run.operation;
    std::size_t n = 0;
    for (std::uint8_t status : given) statuses.payload.statuses[n++] = status;
    statuses.header.payloadBytes = static_cast<std::uint32_t>(n);
    statuses.header.status = n > 0 ? statuses.payload.statuses[n - 1] : 0;
    return CheckWorkerAnswer(run, statuses, sizeof(WorkerAnswerHeader) + n);
  };
  EXPECT_TRUE(runAnswer({0, 0, 0, 4}));
  EXPECT_TRUE(runAnswer({0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(runAnswer({}));
  EXPECT_FALSE(runAnswer({0, 4, 0}));                    // on past a failure
  EXPECT_FALSE(runAnswer({0, 0, 0}));                    // stopped without one
  EXPECT_FALSE(runAnswer({0, 0, 0, 0, 0, 0, 0, 0, 0}));  // more than asked
  run.sector = 253;
  EXPECT_TRUE(runAnswer({0, 0, 0}));  // stopped at sector 255

  // A track-listing run: listings with headers up to one without.
  DriveRequest listingRun;
  listingRun.sequence = 12;
  listingRun.operation = static_cast<std::uint8_t>(WorkerOperation::kTrackHeadersRun);
  listingRun.step = 2;
  listingRun.count = 4;
  static WorkerAnswer listings;
  auto listingAnswer = [&](std::initializer_list<std::pair<std::uint8_t, std::uint8_t>> given) {
    listings.header = WorkerAnswerHeader{};
    listings.header.sequence = 12;
    listings.header.operation = listingRun.operation;
    std::size_t at = 0;
    for (auto [status, count] : given) {
      WireTrackListing listing{status, count, 0, {}};
      std::memcpy(listings.payload.listings + at, &listing, sizeof(listing));
      at += sizeof(listing);
      for (std::uint8_t i = 0; i < count; ++i) {
        WireSectorHeader header{0, 0, std::uint8_t(i + 1), 2, 512, 0, 0};
        std::memcpy(listings.payload.listings + at, &header, sizeof(header));
        at += sizeof(header);
      }
      listings.header.status = status;
    }
    listings.header.payloadBytes = static_cast<std::uint32_t>(at);
    return CheckWorkerAnswer(listingRun, listings, sizeof(WorkerAnswerHeader) + at);
  };
  EXPECT_TRUE(listingAnswer({{0, 9}, {0, 9}, {0, 0}}));
  EXPECT_TRUE(listingAnswer({{0, 9}, {0x80, 0}}));
  EXPECT_TRUE(listingAnswer({{0, 9}, {0, 9}, {0, 9}, {0, 9}}));
  EXPECT_FALSE(listingAnswer({}));
  EXPECT_FALSE(listingAnswer({{0, 0}, {0, 9}}));                          // on past an empty track
  EXPECT_FALSE(listingAnswer({{0, 9}, {0, 9}}));                          // stopped with room left
  EXPECT_FALSE(listingAnswer({{0, 9}, {0, 9}, {0, 9}, {0, 9}, {0, 9}}));  // more than asked
  listingRun.step = 3;
  EXPECT_FALSE(listingAnswer({{0, 9}, {0, 0}}));  // no such step

  static WorkerAnswer opened;
  opened.header.sequence = 1;
  opened.header.operation = static_cast<std::uint8_t>(WorkerOperation::kOpen);
  opened.header.payloadBytes = sizeof(WireLayout);
  opened.payload.layout = {0, 2, 9, 1, 40, 512};
  EXPECT_TRUE(CheckOpenAnswer(1, opened, sizeof(WorkerAnswerHeader) + sizeof(WireLayout)));
  opened.payload.layout.recordedIds = 2;
  EXPECT_FALSE(CheckOpenAnswer(1, opened, sizeof(WorkerAnswerHeader) + sizeof(WireLayout)));
  opened.header.status = 2;
  EXPECT_FALSE(CheckOpenAnswer(1, opened, sizeof(WorkerAnswerHeader) + sizeof(WireLayout)));
}

}  // namespace
