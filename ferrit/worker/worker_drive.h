// Ferrit's side of the disk worker: it starts a worker for the disk, opens
// a drive that forwards every operation to it, and watches every request
// with a time limit. A worker that dies, exceeds its limit or answers out of
// protocol is stopped: from then on every read, verify and track listing
// answers 80h (a drive that stops answering), nothing starts it again, and
// the end of the run says what happened. At every end of the program the
// worker is ended and its temporary directory removed.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "ferrit/drives/disk_drive.h"
#include "ferrit/worker/disk_worker.h"

// How Ferrit deals with the worker of one kind of disk: time limits in
// milliseconds, and whether verifies are asked ahead.
struct WorkerSettings {
  int openMs = 0;     // opening the disk and finding its layout
  int requestMs = 0;  // one request
  int closeMs = 0;    // closing the drive at the end
  // An image answers every request the same at any time, so fewer requests
  // reach the worker: its layout is the one the open gave, a reset changes
  // nothing, and when verifies walk along a track's sectors or along the
  // tracks, or listings along the tracks, the rest of the walk up to its
  // first failure is asked in one request and answered from there.
  bool unchanging = false;
};
// An image answers in microseconds; libdsk's slowest open (a compressed
// image unpacked to a temporary file) takes well under a second.
inline constexpr WorkerSettings kImageSettings = {20000, 3000, 2000, true};
// A real drive's slowest read, with the motor starting and a seek across
// the disk, takes a few seconds; its layout probe reads many sectors.
inline constexpr WorkerSettings kDeviceSettings = {120000, 20000, 5000, false};

// Whether workers started from now on may open an image that needs
// confinement (libdsk's) where they cannot be confined (--unconfined); at
// first they may not.
void AllowUnconfinedWorkers(bool allowed);

// The flux decoder's loop settings (the text of --pll, already checked, at
// most kWorkerPllBytes - 1 bytes) that workers started from now on open
// flux images with; at first none, the decoder's defaults.
void SetWorkerPllSettings(const std::string& text);

// The settings for the disk at `path`: a device's, else an image's.
WorkerSettings DiskWorkerSettings(const std::string& path);

// One disk opened in its own worker: the worker's process, the channel's
// state, the layout it gave and what was asked ahead. The caller installs
// it with InstallDiskDrive(kWorkerDrive, drive) and closes it once another
// drive is installed; at every end of the program that goes through
// ExitProgram, Ctrl-Break or a fatal signal, every open worker is ended by
// itself.
struct WorkerDrive;

// Starts a worker that opens the disk at `path` with `backEnd` (and
// `formatName`, empty for the disk's own layout) into `out`. False with a
// one-line message in `error` (without the program's name) when the open
// failed: the back end's own message, or "PATH: the disk library failed on
// this image: ..." when the worker did not survive it, as printable text
// (printable_text.h) of a few lines at most; `out` is then unchanged.
bool OpenWorkerDrive(const std::string& path, const std::string& formatName,
                     const WorkerBackEnd& backEnd, const WorkerSettings& settings,
                     WorkerDrive*& out, std::string& error);

// Closes the drive in the worker, ends the worker and removes its temporary
// directory; from then on the drive answers as a stopped one does. Does
// nothing more to a drive whose worker ended already; null is let be.
void StopDiskWorker(WorkerDrive* drive);

// Stops the worker as StopDiskWorker does and destroys the drive; null is
// let be.
void CloseWorkerDrive(WorkerDrive* drive);

// The drive's operations; their record is a WorkerDrive.
extern const DiskDrive kWorkerDrive;

// For a handler of a fatal signal in Ferrit itself, with async-signal-safe
// calls only: every open drive's worker killed and reaped, its directory
// removed, what happened to it told. (Ctrl-Break and every end through
// ExitProgram do this by themselves.)
void EndDiskWorkerFromSignal();

// The worker's process, 0 when none runs (or no drive is given).
pid_t DiskWorkerPid(const WorkerDrive* drive);

// The worker's private temporary directory, empty when there is none.
std::string DiskWorkerTempDir(const WorkerDrive* drive);

// What went wrong with the worker during the run, as the line the end of
// the run prints ("PATH: the disk library failed on this image: ..."); empty
// while nothing did.
std::string DiskWorkerFailure(const WorkerDrive* drive);
