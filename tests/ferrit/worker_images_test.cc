// libdsk inside the confined disk worker on real image files: every type it
// reads serves through the worker exactly as libdsk answers in-process, the
// images that crash libdsk cost the worker only, a block store is not
// written back, and libdsk's unpacked copies and huge files stay out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ferrit/drives/disk_drive.h"
#include "ferrit/drives/flux/flux_drive.h"
#include "ferrit/drives/libdsk_drive.h"
#include "ferrit/image_open.h"
#include "ferrit/worker/confinement.h"
#include "ferrit/worker/landlock.h"
#include "ferrit/worker/worker_drive.h"
#include "tests/support/temp_dir.h"
#include "tests/support/whole_file.h"

namespace {

constexpr WorkerBackEnd kImageBackEnd = {OpenDiskImage, CloseDiskImage, DiskImageReadsFolder,
                                         DiskImageNeedsLibdsk};

std::string Seed(const std::string& name) {
  return std::string(FERRIT_SEED_IMAGES) + "/" + name;
}
std::string Hostile(const std::string& name) {
  return std::string(FERRIT_HOSTILE_IMAGES) + "/" + name;
}

struct Answer {
  std::uint8_t status = 0;
  std::size_t bytes = 0;
  std::string data;
};

// Every address of the layout, one past each end too, read and verified.
std::vector<Answer> ReadAll(const DriveLayout& layout) {
  std::vector<Answer> answers;
  const InstalledDrive& drive = InstalledDiskDrive();
  static unsigned char buffer[kMaxSectorBytes];
  for (int track = 0; track <= layout.cylinders; ++track) {
    for (int head = 0; head < 2; ++head) {
      for (int sector = layout.firstSector; sector <= layout.firstSector + layout.sectors;
           ++sector) {
        Answer answer;
        answer.status = drive.read(1, std::uint8_t(track), std::uint8_t(head), std::uint8_t(sector),
                                   buffer, answer.bytes);
        answer.data.assign(reinterpret_cast<char*>(buffer), answer.bytes);
        answers.push_back(answer);
        answer.status =
            drive.verify(1, std::uint8_t(track), std::uint8_t(head), std::uint8_t(sector));
        answer.bytes = 0;
        answer.data.clear();
        answers.push_back(answer);
      }
    }
  }
  return answers;
}

class WorkerImages : public ::testing::Test {
 protected:
  void SetUp() override { setenv("TMPDIR", tmp.Path().c_str(), 1); }
  void TearDown() override {
    Close();
    unsetenv("TMPDIR");
    EXPECT_TRUE(tmp.Entries().empty());
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  }
  // Opens the image in a worker as the installed drive in place of the one
  // before; on a failure nothing is installed.
  bool Start(const std::string& path, std::string& error) {
    Close();
    if (!OpenWorkerDrive(path, "", kImageBackEnd, kImageSettings, worker, error)) return false;
    InstallDiskDrive(kWorkerDrive, worker);
    return true;
  }
  void Close() {
    InstallEmptyDrive();
    CloseWorkerDrive(worker);
    worker = nullptr;
  }

  TempDir tmp{"worker-images"};
  WorkerDrive* worker = nullptr;
};

TEST_F(WorkerImages, EveryTypeServesAsLibdskAnswersInProcess) {
  const char* seeds[] = {"seed.raw",    "seed.dsk",    "seed.edsk", "seed.imd",
                         "seed.tele",   "seed.copyqm", "seed.ldbs", "seed.apridisk",
                         "seed.dsk.sq", "seed.ydsk",   "seed.qrst", "seed.nanowasp",
                         "seed.simh",   "seed.cfi",    "seed.jv3",  "seed.sap"};
  int opened = 0;
  for (const char* name : seeds) {
    SCOPED_TRACE(name);
    std::string path = Seed(name);
    std::string hereError;
    LibdskDrive* inProcess = nullptr;
    bool here = OpenLibdskDrive(path, "", inProcess, hereError);
    DriveLayout hereLayout;
    std::vector<Answer> hereAnswers;
    if (here) {
      InstallDiskDrive(kLibdskDrive, inProcess);
      InstalledDiskDrive().layout(1, hereLayout);
      hereAnswers = ReadAll(hereLayout);
      InstallEmptyDrive();
    }
    CloseLibdskDrive(inProcess);

    std::string error;
    bool inWorker = Start(path, error);
    ASSERT_EQ(inWorker, here) << error << hereError;
    if (!inWorker) {
      EXPECT_EQ(error, hereError);
      continue;
    }
    ++opened;
    DriveLayout layout;
    InstalledDiskDrive().layout(1, layout);
    EXPECT_EQ(layout.cylinders, hereLayout.cylinders);
    EXPECT_EQ(layout.heads, hereLayout.heads);
    EXPECT_EQ(layout.sectors, hereLayout.sectors);
    std::vector<Answer> answers = ReadAll(layout);
    ASSERT_EQ(answers.size(), hereAnswers.size());
    for (std::size_t i = 0; i < answers.size(); ++i) {
      EXPECT_EQ(answers[i].status, hereAnswers[i].status) << i;
      EXPECT_EQ(answers[i].bytes, hereAnswers[i].bytes) << i;
      EXPECT_EQ(answers[i].data, hereAnswers[i].data) << i;
    }
    StopDiskWorker(worker);
    EXPECT_EQ(DiskWorkerFailure(worker), "") << name;
  }
  EXPECT_GE(opened, 10);
}

TEST_F(WorkerImages, AFluxImageServesThroughTheWorkerAsItsDriveAnswers) {
  std::string path = FERRIT_SAMPLE_FLUX;
  std::string hereError;
  FluxDrive* here = nullptr;
  ASSERT_TRUE(OpenFluxDrive(path, here, hereError)) << hereError;
  InstallDiskDrive(kFluxDrive, here);
  DriveLayout hereLayout;
  InstalledDiskDrive().layout(1, hereLayout);
  std::vector<Answer> hereAnswers = ReadAll(hereLayout);
  TrackHeaders hereHeaders;
  std::uint8_t hereStatus = InstalledDiskDrive().trackHeaders(1, 1, 0, hereHeaders);
  InstallEmptyDrive();
  CloseFluxDrive(here);

  std::string error;
  ASSERT_TRUE(Start(path, error)) << error;
  DriveLayout layout;
  InstalledDiskDrive().layout(1, layout);
  EXPECT_EQ(layout.recordedIds, hereLayout.recordedIds);
  EXPECT_EQ(layout.cylinders, hereLayout.cylinders);
  std::vector<Answer> answers = ReadAll(layout);
  ASSERT_EQ(answers.size(), hereAnswers.size());
  for (std::size_t i = 0; i < answers.size(); ++i) {
    EXPECT_EQ(answers[i].status, hereAnswers[i].status) << i;
    EXPECT_EQ(answers[i].data, hereAnswers[i].data) << i;
  }
  TrackHeaders headers;
  EXPECT_EQ(InstalledDiskDrive().trackHeaders(1, 1, 0, headers), hereStatus);
  ASSERT_EQ(headers.count, hereHeaders.count);
  for (std::size_t i = 0; i < headers.count; ++i) {
    EXPECT_EQ(headers.headers[i].sector, hereHeaders.headers[i].sector);
    EXPECT_EQ(headers.headers[i].state, hereHeaders.headers[i].state);
  }
  StopDiskWorker(worker);
  EXPECT_EQ(DiskWorkerFailure(worker), "");
}

TEST_F(WorkerImages, ImagesThatCrashLibdskCostOnlyTheWorker) {
  // Where libdsk crashes depends on its memory as much as on the file: a
  // worker killed by the crash and a refusal are both clean ends.
  const char* names[] = {
      "dsk-segv-ldbs_write_payload.dsk",
      "edsk-fpe-track_to_ldbs.dsk",
      "sq-segv-sq_open.dsk",
      "imd-fpe-ldbsdisk_secid.imd",
      "td0-heap-overflow-convert_sector.td0",
      "td0-stack-smash-tele_fread.td0",
      "ydsk-fpe-ydsk_getgeom.ydsk",
      "any-global-overflow-match_drvname.bin",
      "edsk-stack-overflow-cpc_open.dsk",
      "edsk-heap-overflow-track_to_ldbs.dsk",
  };
  int killed = 0;
  for (const char* name : names) {
    SCOPED_TRACE(name);
    std::string path = Hostile(name);
    std::string error;
    EXPECT_FALSE(Start(path, error));
    // (The sanitized build's worker stops at libdsk's overruns itself.)
    std::string failed = path + ": the disk library failed on this image: the disk worker ";
    bool refused = error.rfind(path + ": not a disk image that Ferrit can read", 0) == 0 ||
                   error.rfind(path + ": a damaged ", 0) == 0;
    bool wasKilled = error.rfind(failed, 0) == 0;
    killed += wasKilled ? 1 : 0;
    EXPECT_TRUE(wasKilled || refused) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    // libdsk's unpacked copy of the squeezed one went with the worker.
    EXPECT_TRUE(tmp.Entries().empty());
  }
  EXPECT_GT(killed, 0);
  // The raw ones: their boot sectors are read by Ferrit, which finds no
  // layout in them, and their sizes are those of no floppy.
  for (const char* name : {"raw-fpe-set_pcw_fs.img", "raw-heap-corruption-getgeom.img"}) {
    std::string path = Hostile(name);
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    std::string error;
    EXPECT_FALSE(Start(path, error));
    EXPECT_EQ(error, path + ": " + std::to_string(info.st_size) +
                         " bytes is the size of no floppy disk format; name one with --format");
  }
}

// The open in the worker, in a test build: before the back end reads the
// image, it tries what code run by a hostile image would try; each attempt
// must be refused, else the open fails and says what got through.
pid_t ferrit = getpid();
bool expectLandlock = true;

bool Refused(long result, int expected) {
  return result == -1 && errno == expected;
}

bool ProbingOpen(const std::string& path, const std::string& formatName, const std::string& pll,
                 InstalledDrive& drive, std::string& error) {
  char* const program[] = {const_cast<char*>("true"), nullptr};
  char byte = 0;
  iovec local = {&byte, 1};
  struct stat info;
  bool folder = stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  struct Attempt {
    const char* what;
    bool refused;
  };
  const Attempt attempts[] = {
      {"the image opened for writing", folder || Refused(open(path.c_str(), O_RDWR), EACCES)},
      {"a file made beside it",
       Refused(open((path + ".new").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600), EACCES)},
      {"another file read", !expectLandlock || Refused(open("/etc/passwd", O_RDONLY), EACCES)},
      {"a socket", Refused(socket(AF_INET, SOCK_STREAM, 0), EPERM)},
      {"a program started", Refused(execv("/bin/true", program), EPERM)},
      {"Ferrit traced", Refused(ptrace(PTRACE_ATTACH, ferrit, 0, 0), EPERM)},
      {"Ferrit's memory read", Refused(process_vm_readv(ferrit, &local, 1, &local, 1, 0), EPERM)},
      {"Ferrit signalled", Refused(kill(ferrit, SIGTERM), EPERM)},
  };
  for (const Attempt& attempt : attempts) {
    if (!attempt.refused) {
      error = std::string("not refused: ") + attempt.what;
      return false;
    }
  }
  return OpenDiskImage(path, formatName, pll, drive, error);
}
constexpr WorkerBackEnd kProbingBackEnd = {ProbingOpen, CloseDiskImage, DiskImageReadsFolder,
                                           DiskImageNeedsLibdsk};

TEST_F(WorkerImages, EveryBackEndOpensConfinedAlreadyAndStillReads) {
  // A sector image, a squeezed one (unpacked in the private directory), a
  // flux image, a stream set by its folder and by a track file.
  std::string kryoflux = std::string(FERRIT_SAMPLE_KRYOFLUX);
  struct Case {
    std::string path;
    bool needsLandlock;  // to unpack: without it nothing is made
  };
  const Case cases[] = {{Seed("seed.dsk"), false},
                        {Seed("seed.dsk.sq"), true},
                        {FERRIT_SAMPLE_FLUX, false},
                        {kryoflux, false},
                        {kryoflux + "/track00.0.raw", false}};
  for (bool landlock : {true, false}) {
    ConfinementKernel stoodIn = kRealConfinementKernel;
    if (!landlock) stoodIn.landlockAbi = [] { return 0; };
    UseConfinementKernel(stoodIn);
    expectLandlock = landlock && LandlockAbi() > 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.path + (landlock ? " with Landlock" : " without Landlock"));
      Close();
      std::string error;
      bool opened = OpenWorkerDrive(c.path, "", kProbingBackEnd, kImageSettings, worker, error);
      if (c.needsLandlock && !expectLandlock) {
        EXPECT_FALSE(opened);
        EXPECT_EQ(error.rfind(c.path + ": not a disk image that Ferrit can read", 0), 0u) << error;
        continue;
      }
      ASSERT_TRUE(opened) << error;
      InstallDiskDrive(kWorkerDrive, worker);
      unsigned char buffer[kMaxSectorBytes];
      std::size_t bytes = 0;
      EXPECT_EQ(InstalledDiskDrive().read(1, 0, 0, 1, buffer, bytes), kStatusOk);
      StopDiskWorker(worker);
      EXPECT_EQ(DiskWorkerFailure(worker), "");
    }
  }
  UseConfinementKernel(kRealConfinementKernel);
}

TEST_F(WorkerImages, ARawImageWithAHostileBootSectorOpensByItsSize) {
  // The first 645 bytes of the heap-corrupting image over a 720 KB disk.
  std::string image = ReadFile(Hostile("raw-heap-corruption-getgeom.img"));
  image.resize(737280, '\xE5');
  ASSERT_TRUE(WriteFile(tmp / "../hostile-720k.img", image));
  std::string path = tmp / "../hostile-720k.img";
  std::string error;
  ASSERT_TRUE(Start(path, error)) << error;
  DriveLayout layout;
  InstalledDiskDrive().layout(1, layout);
  EXPECT_EQ(layout.cylinders, 80);
  EXPECT_EQ(layout.heads, 2);
  EXPECT_EQ(layout.sectors, 9);
  StopDiskWorker(worker);
  unlink(path.c_str());
}

TEST_F(WorkerImages, ABlockStoreIsNotWrittenBack) {
  // libdsk rewrites a block store's directory when it closes the drive.
  std::string copy = tmp / "../seed-copy.ldbs";
  std::string original = ReadFile(Seed("seed.ldbs"));
  ASSERT_TRUE(WriteFile(copy, original));
  std::string error;
  ASSERT_TRUE(Start(copy, error)) << error;
  unsigned char buffer[kMaxSectorBytes];
  std::size_t bytes = 0;
  EXPECT_EQ(InstalledDiskDrive().read(1, 0, 0, 1, buffer, bytes), kStatusOk);
  StopDiskWorker(worker);
  EXPECT_EQ(DiskWorkerFailure(worker), "");
  EXPECT_EQ(ReadFile(copy), original);
  unlink(copy.c_str());
}

TEST_F(WorkerImages, AFileLargerThanAnyFloppyImageIsRefusedAtOnce) {
  std::string huge = tmp / "../huge.img";
  int fd = open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t{3} << 30), 0);  // sparse: no blocks written
  close(fd);
  auto start = std::chrono::steady_clock::now();
  std::string error;
  EXPECT_FALSE(Start(huge, error));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(error, huge +
                       ": 3221225472 bytes is larger than any floppy disk image (at most 16 "
                       "MiB)");
  // A flux image has no bound of its own: it is taken by its header (its
  // tracks are bounded one by one), and refused for what that says, as
  // quickly.
  int flux = open(huge.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_EQ(write(flux, "SCP", 3), 3);
  ASSERT_EQ(ftruncate(flux, off_t{3} << 30), 0);
  close(flux);
  start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Start(huge, error));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(error, huge + ": SCP image with 0 revolutions a track (1 to 32 expected)");
  unlink(huge.c_str());
}

}  // namespace
