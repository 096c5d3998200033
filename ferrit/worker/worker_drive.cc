#include "ferrit/worker/worker_drive.h"

#include <sys/stat.h>

#include <cstring>

#include "common/ctrl_break.h"
#include "common/program_exit.h"
#include "ferrit/worker/printable_text.h"
#include "ferrit/worker/worker_channel.h"
#include "ferrit/worker/worker_process.h"

namespace {

// The statuses of the last verify run, and the last verify asked.
struct VerifyRun {
  bool held = false;
  DriveRequest request;
  std::size_t count = 0;
  std::uint8_t statuses[kMaxVerifyRun] = {};
};
struct VerifyAddress {
  bool held = false;
  std::uint8_t unit = 0, track = 0, head = 0, sector = 0;
};

// The listings of the last track-listing run (as received, with where each
// starts), and the last listing asked.
struct ListingRun {
  bool held = false;
  DriveRequest request;
  std::size_t count = 0;
  std::size_t starts[kMaxTrackHeadersRun] = {};
  unsigned char listings[kMaxSectorBytes] = {};
};

}  // namespace

struct WorkerDrive {
  WorkerProcess process;
  WorkerSettings settings;
  std::string path;
  std::uint32_t sequence = 0;
  // Stopped after a failure or a stop: every request answers 80h.
  bool stopped = false;
  DriveLayout layout;   // the last layout the worker answered
  std::string failure;  // the failure's line, once there was one
  VerifyRun verifyRun;
  VerifyAddress lastVerify;
  ListingRun listingRun;
  VerifyAddress lastListing;
  // Every answer is received here: nothing is allocated per request.
  WorkerAnswer answer;
  WorkerDrive* next = nullptr;  // in the list of open drives
};

namespace {

// The open drives. Ferrit's ends (an exit hook, the Ctrl-Break action, a
// fatal signal's handler) take no arguments: they reach every worker
// through this list, and nothing else uses it. It changes with Ctrl-Break
// held off.
WorkerDrive* openDrives = nullptr;
bool endsWatched = false;
bool unconfinedAllowed = false;
std::string pllSettings;

// The longest line told about a worker: a path and a reason, ten lines of
// a terminal at most.
constexpr std::size_t kMostLineBytes = 800;

WorkerDrive& Own(void* self) {
  return *static_cast<WorkerDrive*>(self);
}

std::string Duration(int ms) {
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

std::string FailureLine(const WorkerDrive& drive, const std::string& what) {
  return PrintableLine(drive.path + ": the disk library failed on this image: " + what,
                       kMostLineBytes);
}

constexpr char kOutOfProtocol[] = "the disk worker answered out of protocol";

// Sends `record` to the worker and awaits its answer within `limitMs`, with
// the answer's length in `length`. False with what happened in `what` when
// none came.
bool SendAndAwait(WorkerDrive& drive, const void* record, std::size_t size, int limitMs,
                  std::size_t& length, std::string& what) {
  WorkerProcess& process = drive.process;
  bool closed = false;
  if (!SendRecord(process.socket, record, size)) {
    what = WorkerProcessEnd(process);
    return false;
  }
  if (!AwaitAnswer(process.socket, limitMs, drive.answer, length, closed)) {
    what = closed ? WorkerProcessEnd(process)
                  : "the disk worker gave no answer within " + Duration(limitMs);
    return false;
  }
  return true;
}

// A failure during the run: the worker is stopped for good and the end of
// the run will say what happened.
void Fail(WorkerDrive& drive, const std::string& what) {
  drive.stopped = true;
  EndWorkerProcess(drive.process);
  if (!drive.failure.empty()) return;
  drive.failure = FailureLine(drive, what);
  SetWorkerEndMessage(drive.process, "ferrit: " + drive.failure + "\n");
}

// One request and its answer, checked, within `limitMs`; false once the
// worker has failed.
bool Exchange(WorkerDrive& drive, DriveRequest request, int limitMs) {
  if (drive.stopped || drive.process.pid <= 0) return false;
  request.sequence = ++drive.sequence;
  std::size_t length = 0;
  std::string what;
  if (!SendAndAwait(drive, &request, sizeof(request), limitMs, length, what)) {
    Fail(drive, what);
    return false;
  }
  if (!CheckWorkerAnswer(request, drive.answer, length)) {
    Fail(drive, kOutOfProtocol);
    return false;
  }
  return true;
}

bool Exchange(WorkerDrive& drive, WorkerOperation operation, std::uint8_t unit, std::uint8_t track,
              std::uint8_t head, std::uint8_t sector) {
  DriveRequest request;
  request.operation = static_cast<std::uint8_t>(operation);
  request.unit = unit;
  request.track = track;
  request.head = head;
  request.sector = sector;
  return Exchange(drive, request, drive.settings.requestMs);
}

DriveLayout FromWire(const WireLayout& wire) {
  DriveLayout layout;
  layout.recordedIds = wire.recordedIds != 0;
  layout.cylinders = wire.cylinders;
  layout.heads = wire.heads;
  layout.sectors = wire.sectors;
  layout.firstSector = wire.firstSector;
  layout.sectorBytes = wire.sectorBytes;
  return layout;
}

// The size a failed read answers: the layout's, where the worker gave one
// that a sector may have. The layout came from the worker, so a size out of
// range is none at all and the default stands in, where HeldSectorBytes
// would take the nearest size.
std::size_t KnownSectorBytes(const WorkerDrive& drive) {
  std::size_t bytes = drive.layout.sectorBytes;
  return bytes >= kMinSectorBytes && bytes <= kMaxSectorBytes ? bytes : kDefaultSectorBytes;
}

void ForwardReset(void* self, std::uint8_t unit) {
  WorkerDrive& drive = Own(self);
  if (!drive.settings.unchanging) Exchange(drive, WorkerOperation::kReset, unit, 0, 0, 0);
}

std::uint8_t ForwardRead(void* self, std::uint8_t unit, std::uint8_t track, std::uint8_t head,
                         std::uint8_t sector, unsigned char* buffer, std::size_t& bytes) {
  WorkerDrive& drive = Own(self);
  if (!Exchange(drive, WorkerOperation::kRead, unit, track, head, sector)) {
    bytes = KnownSectorBytes(drive);
    return kStatusTimeOut;
  }
  bytes = drive.answer.header.bytes;
  std::memcpy(buffer, drive.answer.payload.data, bytes);
  return drive.answer.header.status;
}

// The status the last verify run gave the address, if it holds it.
bool FromVerifyRun(const WorkerDrive& drive, std::uint8_t unit, std::uint8_t track,
                   std::uint8_t head, std::uint8_t sector, std::uint8_t& status) {
  const VerifyRun& cache = drive.verifyRun;
  const DriveRequest& run = cache.request;
  if (!cache.held || run.unit != unit || run.head != head) return false;
  bool step = run.step != 0;
  if (step ? run.sector != sector : run.track != track) return false;
  unsigned start = step ? run.track : run.sector;
  unsigned asked = step ? track : sector;
  if (asked < start || asked - start >= cache.count) return false;
  status = cache.statuses[asked - start];
  return true;
}

std::uint8_t VerifyOne(WorkerDrive& drive, std::uint8_t unit, std::uint8_t track, std::uint8_t head,
                       std::uint8_t sector) {
  std::uint8_t status = kStatusOk;
  if (drive.settings.unchanging && FromVerifyRun(drive, unit, track, head, sector, status)) {
    return status;
  }
  // A verify that goes on from the last one along a track's sectors or along
  // the tracks starts a run.
  const VerifyAddress& last = drive.lastVerify;
  bool sameSide = last.held && last.unit == unit && last.head == head;
  bool nextSector = sameSide && last.track == track && last.sector + 1 == sector;
  bool nextTrack = sameSide && last.sector == sector && last.track + 1 == track;
  if (drive.settings.unchanging && (nextSector || nextTrack)) {
    DriveRequest request;
    request.operation = static_cast<std::uint8_t>(WorkerOperation::kVerifyRun);
    request.unit = unit;
    request.track = track;
    request.head = head;
    request.sector = sector;
    request.step = nextTrack ? 1 : 0;
    request.count = static_cast<std::uint8_t>(kMaxVerifyRun);
    if (!Exchange(drive, request, drive.settings.requestMs)) return kStatusTimeOut;
    VerifyRun& cache = drive.verifyRun;
    cache.held = true;
    cache.request = request;
    cache.count = drive.answer.header.payloadBytes;
    std::memcpy(cache.statuses, drive.answer.payload.statuses, cache.count);
    return cache.statuses[0];
  }
  if (!Exchange(drive, WorkerOperation::kVerify, unit, track, head, sector)) return kStatusTimeOut;
  return drive.answer.header.status;
}

std::uint8_t ForwardVerify(void* self, std::uint8_t unit, std::uint8_t track, std::uint8_t head,
                           std::uint8_t sector) {
  WorkerDrive& drive = Own(self);
  // A worker that failed answers nothing any more, whatever a run cache.
  if (drive.stopped) return kStatusTimeOut;
  std::uint8_t status = VerifyOne(drive, unit, track, head, sector);
  drive.lastVerify = {true, unit, track, head, sector};
  return status;
}

void ForwardLayout(void* self, std::uint8_t unit, DriveLayout& out) {
  WorkerDrive& drive = Own(self);
  if (!drive.settings.unchanging && Exchange(drive, WorkerOperation::kLayout, unit, 0, 0, 0)) {
    drive.layout = FromWire(drive.answer.payload.layout);
  }
  out = drive.layout;
}

TrackFacts FromWire(const WireTrackFacts& wire) {
  TrackFacts facts;
  if (wire.encoding <= static_cast<std::uint8_t>(TrackModulation::kMfm))
    facts.encoding = TrackModulation(wire.encoding);
  facts.inImage = wire.inImage != 0;
  facts.revolutions = wire.revolutions;
  facts.dataRateKbps = wire.dataRateKbps;
  facts.revolutionNanoseconds = wire.revolutionNanoseconds;
  facts.cutShort = wire.cutShort != 0;
  return facts;
}

// Fills `out` with the track's facts and `count` wire headers at `at`
// (already checked).
void FromWireHeaders(const WireTrackFacts& facts, const unsigned char* at, std::size_t count,
                     TrackHeaders& out) {
  out.facts = FromWire(facts);
  for (std::size_t i = 0; i < count; ++i) {
    WireSectorHeader header;
    std::memcpy(&header, at + i * sizeof(header), sizeof(header));
    SectorHeader& into = out.headers[i];
    into = SectorHeader{header.cylinder, header.head,  header.sector,
                        header.sizeCode, header.bytes, SectorState(header.state)};
    into.repaired = (header.flags & kWireRepaired) != 0;
    into.revolution = static_cast<std::uint8_t>(header.flags >> kWireRevolutionShift);
  }
  out.count = static_cast<std::uint16_t>(count);
}

// The listing the last track-listing run gave the track and head, if it
// holds it.
bool FromListingRun(const WorkerDrive& drive, std::uint8_t unit, std::uint8_t track,
                    std::uint8_t head, TrackHeaders& out, std::uint8_t& status) {
  const ListingRun& cache = drive.listingRun;
  const DriveRequest& run = cache.request;
  if (!cache.held || run.unit != unit || head >= run.step || track < run.track) return false;
  std::size_t index = (track - run.track) * std::size_t{run.step} + head;
  if (index < run.head || index - run.head >= cache.count) return false;
  const unsigned char* at = cache.listings + cache.starts[index - run.head];
  WireTrackListing listing;
  std::memcpy(&listing, at, sizeof(listing));
  FromWireHeaders(listing.facts, at + sizeof(listing), listing.count, out);
  status = listing.status;
  return true;
}

// Where each listing of a run starts; its payload was checked.
void IndexListingRun(ListingRun& run, std::size_t bytes) {
  std::size_t at = 0;
  run.count = 0;
  while (at < bytes && run.count < kMaxTrackHeadersRun) {
    run.starts[run.count++] = at;
    WireTrackListing listing;
    std::memcpy(&listing, run.listings + at, sizeof(listing));
    at += sizeof(listing) + listing.count * sizeof(WireSectorHeader);
  }
}

std::uint8_t ListOne(WorkerDrive& drive, std::uint8_t unit, std::uint8_t track, std::uint8_t head,
                     TrackHeaders& out) {
  std::uint8_t status = kStatusOk;
  if (drive.settings.unchanging && FromListingRun(drive, unit, track, head, out, status))
    return status;
  // Every listing that no run holds starts one. It walks as many heads per
  // track as the walk before it when it goes on from there to head 0 of the
  // next track, else both heads.
  const VerifyAddress& last = drive.lastListing;
  bool nextTrack =
      last.held && last.unit == unit && last.track + 1 == track && head == 0 && last.head <= 1;
  if (drive.settings.unchanging) {
    int heads = nextTrack ? last.head + 1 : 2;
    DriveRequest request;
    request.operation = static_cast<std::uint8_t>(WorkerOperation::kTrackHeadersRun);
    request.unit = unit;
    request.track = track;
    request.head = head;
    request.step = static_cast<std::uint8_t>(heads);
    request.count = static_cast<std::uint8_t>(kMaxTrackHeadersRun);
    if (!Exchange(drive, request, drive.settings.requestMs)) return kStatusTimeOut;
    ListingRun& cache = drive.listingRun;
    std::size_t bytes = drive.answer.header.payloadBytes;
    cache.held = true;
    cache.request = request;
    std::memcpy(cache.listings, drive.answer.payload.listings, bytes);
    IndexListingRun(cache, bytes);
    FromListingRun(drive, unit, track, head, out, status);
    return status;
  }
  if (!Exchange(drive, WorkerOperation::kTrackHeaders, unit, track, head, 0)) return kStatusTimeOut;
  const WireTrackHeaders& wire = drive.answer.payload.headers;
  FromWireHeaders(wire.facts, reinterpret_cast<const unsigned char*>(wire.headers), wire.count,
                  out);
  return drive.answer.header.status;
}

std::uint8_t ForwardTrackHeaders(void* self, std::uint8_t unit, std::uint8_t track,
                                 std::uint8_t head, TrackHeaders& out) {
  WorkerDrive& drive = Own(self);
  out.facts = TrackFacts{};
  out.count = 0;
  if (drive.stopped) return kStatusTimeOut;
  std::uint8_t status = ListOne(drive, unit, track, head, out);
  drive.lastListing = {true, unit, track, head, 0};
  return status;
}

// Ferrit's ends: the normal one (and run-time errors, and stops before the
// screen) closes every drive in its worker; Ctrl-Break kills the workers.
// Both remove the temporary directories and tell what happened to each
// worker during the run.
void StopWorkersAtEnd() {
  for (WorkerDrive* drive = openDrives; drive != nullptr; drive = drive->next) {
    StopDiskWorker(drive);
    WriteWorkerEndMessage(drive->process);
  }
}

void EndWorkersFromSignal() {
  for (WorkerDrive* drive = openDrives; drive != nullptr; drive = drive->next) {
    EndWorkerProcessFromSignal(drive->process);
  }
}

void WatchEnds() {
  if (endsWatched) return;
  endsWatched = true;
  AddExitHook(StopWorkersAtEnd);
  InstallBreakHandler(EndWorkersFromSignal);
}

void Remember(WorkerDrive& drive) {
  BreakGuard guard;
  drive.next = openDrives;
  openDrives = &drive;
}

void Forget(WorkerDrive& drive) {
  BreakGuard guard;
  for (WorkerDrive** link = &openDrives; *link != nullptr; link = &(*link)->next) {
    if (*link == &drive) {
      *link = drive.next;
      return;
    }
  }
}

// Sends the open request and takes the worker's answer: true with the
// layout; false with `error` set, the worker ended.
bool OpenInWorker(WorkerDrive& drive, const std::string& formatName, std::string& error) {
  OpenRequest request;
  request.sequence = ++drive.sequence;
  std::memcpy(request.path, drive.path.c_str(), drive.path.size() + 1);
  std::memcpy(request.formatName, formatName.c_str(), formatName.size() + 1);
  std::memcpy(request.pll, pllSettings.c_str(), std::min(pllSettings.size(), kWorkerPllBytes - 1));
  request.unconfined = unconfinedAllowed ? 1 : 0;
  WorkerProcess& process = drive.process;
  const WorkerAnswer& answer = drive.answer;
  std::size_t length = 0;
  std::string what;
  if (!SendAndAwait(drive, &request, sizeof(request), drive.settings.openMs, length, what)) {
    // what says why
  } else if (!CheckOpenAnswer(request.sequence, answer, length)) {
    what = kOutOfProtocol;
  } else if (answer.header.status != 0) {
    // The worker ends by itself after a refusal. Its text came from the
    // worker: it is shown as printable text only.
    error = PrintableLine(std::string_view(answer.payload.errorText, answer.header.payloadBytes),
                          kMostLineBytes);
    ReapWorkerWithin(process, drive.settings.closeMs);
    EndWorkerProcess(process);
    return false;
  } else {
    drive.layout = FromWire(answer.payload.layout);
    return true;
  }
  error = FailureLine(drive, what);
  EndWorkerProcess(process);
  return false;
}

// Closes the drive in the worker, if it still runs, and lets the worker end.
void CloseInWorker(WorkerDrive& drive) {
  DriveRequest request;
  request.operation = static_cast<std::uint8_t>(WorkerOperation::kClose);
  int limitMs = drive.settings.closeMs;
  if (Exchange(drive, request, limitMs)) ReapWorkerWithin(drive.process, limitMs);
}

}  // namespace

const DiskDrive kWorkerDrive = {ForwardReset, ForwardRead, ForwardVerify, ForwardLayout,
                                ForwardTrackHeaders};

void AllowUnconfinedWorkers(bool allowed) {
  unconfinedAllowed = allowed;
}

void SetWorkerPllSettings(const std::string& text) {
  pllSettings = text;
}

WorkerSettings DiskWorkerSettings(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) == 0 && (S_ISBLK(info.st_mode) || S_ISCHR(info.st_mode))) {
    return kDeviceSettings;
  }
  return kImageSettings;
}

bool OpenWorkerDrive(const std::string& path, const std::string& formatName,
                     const WorkerBackEnd& backEnd, const WorkerSettings& settings,
                     WorkerDrive*& out, std::string& error) {
  if (path.size() >= kWorkerPathBytes) {
    error = path.substr(0, 64) + "...: the path is too long";
    return false;
  }
  if (formatName.size() >= kWorkerFormatBytes) {
    error = "unknown format '" + formatName + "'";
    return false;
  }
  WatchEnds();
  WorkerDrive* drive = new WorkerDrive{};
  drive->settings = settings;
  drive->path = path;
  // Known to Ferrit's ends from the start, so that a Ctrl-Break during the
  // open ends the worker too.
  Remember(*drive);
  std::string reason;
  bool opened = false;
  if (!StartWorkerProcess(drive->process, backEnd, reason)) {
    error = FailureLine(*drive, reason);
  } else {
    opened = OpenInWorker(*drive, formatName, error);
  }
  if (!opened) {
    Forget(*drive);
    delete drive;
    return false;
  }
  out = drive;
  return true;
}

void StopDiskWorker(WorkerDrive* drive) {
  if (drive == nullptr) return;
  CloseInWorker(*drive);  // asks nothing of a worker that ended already
  drive->stopped = true;
  EndWorkerProcess(drive->process);
}

void CloseWorkerDrive(WorkerDrive* drive) {
  if (drive == nullptr) return;
  StopDiskWorker(drive);
  Forget(*drive);
  delete drive;
}

void EndDiskWorkerFromSignal() {
  EndWorkersFromSignal();
}

pid_t DiskWorkerPid(const WorkerDrive* drive) {
  return drive != nullptr ? drive->process.pid : 0;
}

std::string DiskWorkerTempDir(const WorkerDrive* drive) {
  return drive != nullptr ? drive->process.tempDir : "";
}

std::string DiskWorkerFailure(const WorkerDrive* drive) {
  return drive != nullptr ? drive->failure : "";
}
