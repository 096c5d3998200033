// The disk worker: a child process that opens the disk with an in-process
// back end (libdsk, the flux reader), confines itself, and then serves each
// drive request that Ferrit sends by calling the drive it opened. Whatever
// the back end does to the worker's memory stays in the worker.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "ferrit/drives/disk_drive.h"
#include "ferrit/worker/worker_protocol.h"

// What opens and closes the disk inside the worker.
struct WorkerBackEnd {
  // Opens the disk at `path` into `drive` (the back end's operations and
  // the record they work on); `formatName` names a layout to use (empty: the
  // disk's own), `pll` the flux decoder's loop settings (empty: its
  // defaults). False with a message in `error`.
  bool (*open)(const std::string& path, const std::string& formatName, const std::string& pll,
               InstalledDrive& drive, std::string& error);
  // Closes the drive that open opened.
  void (*close)(const InstalledDrive& drive);
  // Whether opening `path` reads the files of a folder (a stream set's), not
  // the one file alone: true with the folder in `folder`. Asked without
  // reading the file. Null: the file alone.
  bool (*readsFolder)(const std::string& path, std::string& folder);
  // Whether opening `path` with `formatName` runs code that must not run
  // unconfined (libdsk), where the worker cannot be confined. Null: always.
  bool (*needsConfinement)(const std::string& path, const std::string& formatName);
};

// The descriptor the worker talks to Ferrit on.
inline constexpr int kWorkerSocket = 3;

// Runs the worker in a child just forked from `parent`, on `socket`, with
// `tempDir` as its TMPDIR (empty: none at all): it takes the open request,
// confines itself to the image and the directory, opens the image, confines
// itself to serving, answers the open and serves until Ferrit closes the
// drive or the connection. Where it cannot be confined it refuses an image
// that needs it unless the request allows it unconfined, and says so on
// standard error where it runs less confined. Never returns.
[[noreturn]] void RunDiskWorker(int socket, const WorkerBackEnd& backEnd, const char* tempDir,
                                pid_t parent);
