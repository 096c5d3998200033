// The one place that chooses the back end for the disk at a path: a flux or
// bitstream image (SCP, HFE) by its signature, and a KryoFlux stream set (a
// folder of track files, or one of them), go to the flux drive; a device or
// any other image goes to libdsk. A sector image larger than any floppy's
// is refused before a back end reads it; a flux image has no bound of its
// own, as its tracks are read one at a time and each has a bound of its own
// (its flux entries, its cells).
#pragma once

#include <cstdint>
#include <string>

#include "ferrit/drives/disk_drive.h"

// The largest sector image: no floppy image of any type comes near it (an
// extended DSK of a 2.88 MB disk with every header is under 4 MB).
inline constexpr std::uint64_t kMaxSectorImageBytes = std::uint64_t{16} << 20;

// Opens the disk at `path` with the back end for it; `drive` receives the
// back end's operations and the record they work on. `formatName` names a
// libdsk layout for a raw image (empty: the image's own); `pll` the flux
// decoder's loop settings as --pll gives them (empty: its defaults), which
// only a flux or bitstream image takes. False with a one-line message in
// `error`.
bool OpenDiskImage(const std::string& path, const std::string& formatName, const std::string& pll,
                   InstalledDrive& drive, std::string& error);

// Closes the drive that OpenDiskImage opened, once it is no longer
// installed.
void CloseDiskImage(const InstalledDrive& drive);

// The refusal of --pll for an image that is not read from its flux.
std::string NoFluxPllText(const std::string& path);

// The refusal of --format for an image that records its own layout.
std::string OwnLayoutText(const std::string& path);

// Whether opening `path` reads the files of a folder: a stream set's folder,
// or the folder of one of its track files (by its name alone). True with the
// folder in `folder`.
bool DiskImageReadsFolder(const std::string& path, std::string& folder);

// Whether opening `path` with `formatName` goes to libdsk: anything but a
// flux or bitstream image and a stream set.
bool DiskImageNeedsLibdsk(const std::string& path, const std::string& formatName);
