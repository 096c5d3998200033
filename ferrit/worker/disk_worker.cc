#include "ferrit/worker/disk_worker.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ferrit/drives/disk_drive.h"
#include "ferrit/worker/confinement.h"
#include "ferrit/worker/landlock.h"
#include "ferrit/worker/worker_channel.h"

namespace {

// What the worker serves from: the drive it opened and the room it works in,
// so that nothing is allocated per request.
struct WorkerService {
  InstalledDrive drive;
  OpenRequest open;
  // Every answer is built here.
  WorkerAnswer answer;
  // What the drive reads into; it keeps what a failing read leaves, as a
  // controller's buffer does.
  unsigned char sectorBuffer[kMaxSectorBytes];
  TrackHeaders trackHeaders;
};

// The signals whose handlers the worker must not inherit: Ferrit's
// (Ctrl-Break, the terminal), a fuzzer's or a sanitizer's crash handlers.
constexpr int kInheritedSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGSEGV, SIGBUS,
                                     SIGFPE,  SIGILL,  SIGABRT, SIGSYS,  SIGTRAP, SIGXCPU,
                                     SIGXFSZ, SIGALRM, SIGUSR1, SIGUSR2, SIGCHLD, SIGWINCH};

// The worker's signals end it as they would end any process.
void ResetSignals() {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int number : kInheritedSignals) signal(number, SIG_DFL);
}

// Standard input and output become /dev/null, standard error stays (it is
// Ferrit's capture), the socket goes to kWorkerSocket, nothing else stays
// open.
void KeepOnlyWorkerDescriptors(int socket) {
  int kept = fcntl(socket, F_DUPFD, 10);
  int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    if (socket == STDERR_FILENO) dup2(null, STDERR_FILENO);
  }
  if (kept >= 0) dup2(kept, kWorkerSocket);
  if (close_range(kWorkerSocket + 1, ~0u, 0) != 0) {
    for (int fd = kWorkerSocket + 1; fd < 1024; ++fd) close(fd);
  }
}

// One record; its whole length even when it is longer than `room`.
ssize_t ReceiveRecord(void* record, std::size_t room) {
  for (;;) {
    ssize_t got = recv(kWorkerSocket, record, room, MSG_TRUNC);
    if (got >= 0 || errno != EINTR) return got;
  }
}

bool Terminated(const char* field, std::size_t size) {
  return std::memchr(field, '\0', size) != nullptr;
}

WireLayout ToWire(const DriveLayout& layout) {
  WireLayout wire;
  wire.recordedIds = layout.recordedIds ? 1 : 0;
  wire.cylinders = layout.cylinders;
  wire.heads = layout.heads;
  wire.sectors = layout.sectors;
  wire.firstSector = layout.firstSector;
  wire.sectorBytes = layout.sectorBytes;
  return wire;
}

WireSectorHeader ToWire(const SectorHeader& header) {
  const auto revolution = std::min(header.revolution, kWireLastRevolution);
  return WireSectorHeader{header.cylinder,
                          header.head,
                          header.sector,
                          header.sizeCode,
                          header.bytes,
                          static_cast<std::uint8_t>(header.state),
                          static_cast<std::uint8_t>((header.repaired ? kWireRepaired : 0) |
                                                    revolution << kWireRevolutionShift)};
}

WireTrackFacts ToWire(const TrackFacts& facts) {
  return WireTrackFacts{static_cast<std::uint8_t>(facts.encoding),
                        static_cast<std::uint8_t>(facts.inImage ? 1 : 0),
                        facts.revolutions,
                        static_cast<std::uint8_t>(facts.cutShort ? 1 : 0),
                        facts.dataRateKbps,
                        0,
                        facts.revolutionNanoseconds};
}

// Each operation fills the answer's status and payload and gives the
// payload's size.

std::size_t AnswerRead(WorkerService& service, const DriveRequest& request) {
  WorkerAnswer& out = service.answer;
  std::size_t bytes = kDefaultSectorBytes;
  out.header.status = service.drive.read(request.unit, request.track, request.head, request.sector,
                                         service.sectorBuffer, bytes);
  // The size goes to Ferrit as the drive answered it, for Ferrit to check;
  // only one the payload cannot carry (none, or more than the largest
  // sector) becomes the default size.
  if (bytes == 0 || bytes > kMaxSectorBytes) bytes = kDefaultSectorBytes;
  out.header.bytes = static_cast<std::uint16_t>(bytes);
  std::memcpy(out.payload.data, service.sectorBuffer, bytes);
  return bytes;
}

std::size_t AnswerVerify(WorkerService& service, const DriveRequest& request) {
  service.answer.header.status =
      service.drive.verify(request.unit, request.track, request.head, request.sector);
  return 0;
}

std::size_t AnswerLayout(WorkerService& service, const DriveRequest& request) {
  DriveLayout layout;
  service.drive.layout(request.unit, layout);
  service.answer.payload.layout = ToWire(layout);
  return sizeof(WireLayout);
}

std::size_t AnswerTrackHeaders(WorkerService& service, const DriveRequest& request) {
  TrackHeaders& listed = service.trackHeaders;
  listed = TrackHeaders{};
  service.answer.header.status =
      service.drive.trackHeaders(request.unit, request.track, request.head, listed);
  std::size_t count = std::min<std::size_t>(listed.count, kMaxTrackHeaders);
  WireTrackHeaders& wire = service.answer.payload.headers;
  wire.count = static_cast<std::uint16_t>(count);
  wire.facts = ToWire(listed.facts);
  for (std::size_t i = 0; i < count; ++i) wire.headers[i] = ToWire(listed.headers[i]);
  return TrackHeadersPayload(count);
}

// Listings from the request's track and head on, head by head and track by
// track, up to the first that fails, or that holds no headers beyond the
// drive's layout.
std::size_t AnswerTrackHeadersRun(WorkerService& service, const DriveRequest& request) {
  WorkerAnswer& out = service.answer;
  TrackHeaders& listed = service.trackHeaders;
  std::size_t count = std::min<std::size_t>(request.count, kMaxTrackHeadersRun);
  unsigned heads = request.step == 2 ? 2 : 1;
  unsigned track = request.track;
  unsigned head = request.head;
  unsigned char* listings = out.payload.listings;
  std::size_t payload = 0;
  DriveLayout layout;
  service.drive.layout(request.unit, layout);
  for (std::size_t done = 0;
       done < count && payload + kLongestListing <= sizeof(out.payload.listings); ++done) {
    listed = TrackHeaders{};
    std::uint8_t status = service.drive.trackHeaders(request.unit, static_cast<std::uint8_t>(track),
                                                     static_cast<std::uint8_t>(head), listed);
    std::size_t headers = std::min<std::size_t>(listed.count, kMaxTrackHeaders);
    WireTrackListing listing{status, static_cast<std::uint8_t>(headers), 0, ToWire(listed.facts)};
    std::memcpy(listings + payload, &listing, sizeof(listing));
    payload += sizeof(listing);
    for (std::size_t i = 0; i < headers; ++i) {
      WireSectorHeader wire = ToWire(listed.headers[i]);
      std::memcpy(listings + payload, &wire, sizeof(wire));
      payload += sizeof(wire);
    }
    out.header.status = status;
    if (status != kStatusOk || (headers == 0 && track >= layout.cylinders)) break;
    if (++head < heads) continue;
    head = 0;
    if (track == 255) break;
    ++track;
  }
  return payload;
}

// Verifies from the request's address on, along the sectors or the tracks,
// up to the first that fails.
std::size_t AnswerVerifyRun(WorkerService& service, const DriveRequest& request) {
  WorkerAnswer& out = service.answer;
  std::size_t count = std::min<std::size_t>(request.count, kMaxVerifyRun);
  unsigned track = request.track;
  unsigned sector = request.sector;
  unsigned& along = request.step != 0 ? track : sector;
  std::size_t payload = 0;
  while (payload < count) {
    std::uint8_t status = service.drive.verify(request.unit, static_cast<std::uint8_t>(track),
                                               request.head, static_cast<std::uint8_t>(sector));
    out.payload.statuses[payload++] = status;
    out.header.status = status;
    if (status != kStatusOk || along == 255) break;
    ++along;
  }
  return payload;
}

// Answers one drive request through the service's drive into its answer,
// with the answer's length in `length`. False for a request that is not one
// (the worker then ends) and for a close request, which is answered.
bool AnswerDriveRequest(WorkerService& service, const DriveRequest& request, std::size_t& length) {
  WorkerAnswer& out = service.answer;
  out.header = WorkerAnswerHeader{};
  out.header.sequence = request.sequence;
  out.header.operation = request.operation;
  std::size_t payload = 0;
  const auto operation = static_cast<WorkerOperation>(request.operation);
  switch (operation) {
    case WorkerOperation::kReset:
      service.drive.reset(request.unit);
      break;
    case WorkerOperation::kRead:
      payload = AnswerRead(service, request);
      break;
    case WorkerOperation::kVerify:
      payload = AnswerVerify(service, request);
      break;
    case WorkerOperation::kLayout:
      payload = AnswerLayout(service, request);
      break;
    case WorkerOperation::kTrackHeaders:
      payload = AnswerTrackHeaders(service, request);
      break;
    case WorkerOperation::kTrackHeadersRun:
      payload = AnswerTrackHeadersRun(service, request);
      break;
    case WorkerOperation::kVerifyRun:
      payload = AnswerVerifyRun(service, request);
      break;
    case WorkerOperation::kClose:
      break;
    default:
      length = 0;
      return false;
  }
  out.header.payloadBytes = static_cast<std::uint32_t>(payload);
  length = sizeof(WorkerAnswerHeader) + payload;
  return operation != WorkerOperation::kClose;
}

// Serves until the connection ends or a close request, which is answered
// once the drive is closed. Answers whether the drive is still open.
bool ServeRequests(WorkerService& service, const WorkerBackEnd& backEnd) {
  DriveRequest request;
  for (;;) {
    ssize_t got = ReceiveRecord(&request, sizeof(request));
    if (got != static_cast<ssize_t>(sizeof(request))) return true;
    std::size_t length = 0;
    bool goOn = AnswerDriveRequest(service, request, length);
    if (!goOn && length > 0) {
      backEnd.close(service.drive);
      SendRecord(kWorkerSocket, &service.answer, length);
      return false;
    }
    if (!goOn || !SendRecord(kWorkerSocket, &service.answer, length)) return true;
  }
}

// Fills the answer for an open that succeeded (with the drive's layout) or
// failed (with `error`), and its length in `length`.
void AnswerOpen(WorkerService& service, bool opened, const std::string& error,
                std::size_t& length) {
  WorkerAnswer& out = service.answer;
  out.header = WorkerAnswerHeader{};
  out.header.sequence = service.open.sequence;
  out.header.operation = static_cast<std::uint8_t>(WorkerOperation::kOpen);
  std::size_t payload = 0;
  if (opened) {
    DriveLayout layout;
    service.drive.layout(1, layout);
    out.payload.layout = ToWire(layout);
    payload = sizeof(WireLayout);
  } else {
    out.header.status = 1;
    payload = std::min(error.size(), kWorkerErrorBytes);
    std::memcpy(out.payload.errorText, error.data(), payload);
  }
  out.header.payloadBytes = static_cast<std::uint32_t>(payload);
  length = sizeof(WorkerAnswerHeader) + payload;
}

// Whether the first filter was loaded before the open.
bool confinedToOpen = false;

// One line on standard error, which Ferrit shows after the end.
void Warn(const std::string& text) {
  std::fprintf(stderr, "ferrit: %s\n", text.c_str());
  std::fflush(stderr);
}

// Confines the worker before the open of `request` reads the image. False
// with the refusal in `error` where the worker cannot be confined and the
// image needs it.
bool ConfineOpen(const OpenRequest& request, const WorkerBackEnd& backEnd, const char* tempDir,
                 std::string& error) {
  LandlockRules rules;
  rules.image = request.path;
  std::string folder;
  if (backEnd.readsFolder != nullptr && backEnd.readsFolder(request.path, folder)) {
    rules.folder = folder;
  }
  rules.privateDir = tempDir;
  OpenConfinement confined;
  ConfineBeforeOpen(kWorkerSocket, rules, confined);
  confinedToOpen = confined.filter;
  if (confined.filter && confined.landlock) return true;
  if (confined.filter) {
    Warn("the disk worker could read any of your files, though change none (" +
         confined.landlockRefusal + ")");
    return true;
  }
  bool needs = backEnd.needsConfinement == nullptr ||
               backEnd.needsConfinement(request.path, request.formatName);
  if (needs && request.unconfined == 0) {
    error = std::string(request.path) + ": the disk worker cannot be confined here (" +
            confined.filterRefusal +
            "), and the disk library is not run unconfined; --unconfined runs it anyway";
    return false;
  }
  Warn("the disk worker runs unconfined: " + confined.filterRefusal);
  return true;
}

}  // namespace

void RunDiskWorker(int socket, const WorkerBackEnd& backEnd, const char* tempDir, pid_t parent) {
  ResetSignals();
  // Out of the terminal's process group, so that Ctrl-C reaches Ferrit only,
  // which then ends the worker; and ended with Ferrit however Ferrit ends.
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(0);
  KeepOnlyWorkerDescriptors(socket);
  // Without a directory of its own, none that libdsk could write to.
  setenv("TMPDIR", tempDir[0] != '\0' ? tempDir : "/nonexistent", 1);
  LimitWorkerResources();

  // Zeroed before the confinement, and on the stack of a call that never
  // returns. (Taken from the heap ahead of libdsk's own blocks, it doubled
  // the worker's CPU time in libdsk's ImageDisk driver.)
  WorkerService service{};
  OpenRequest& request = service.open;
  ssize_t got = ReceiveRecord(&request, sizeof(request));
  if (got != static_cast<ssize_t>(sizeof(request)) ||
      request.operation != static_cast<std::uint8_t>(WorkerOperation::kOpen) ||
      !Terminated(request.path, sizeof(request.path)) ||
      !Terminated(request.formatName, sizeof(request.formatName)) ||
      !Terminated(request.pll, sizeof(request.pll))) {
    _exit(0);
  }
  std::string error;
  bool allowed = ConfineOpen(request, backEnd, tempDir, error);
  bool opened =
      allowed && backEnd.open(request.path, request.formatName, request.pll, service.drive, error);
  std::size_t length = 0;
  AnswerOpen(service, opened, error, length);
  if (!opened) {
    SendRecord(kWorkerSocket, &service.answer, length);
    _exit(0);
  }
  std::string refusal;
  if (!ConfineWorker(kWorkerSocket, refusal) && confinedToOpen) {
    Warn("the disk worker serves under the filter of the open only: " + refusal);
  }
  if (!SendRecord(kWorkerSocket, &service.answer, length) || ServeRequests(service, backEnd)) {
    backEnd.close(service.drive);
  }
  _exit(0);
}
