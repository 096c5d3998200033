// The disk part: the disk that stands in drive B:, then per disk the format
// detection followed at once by the sector viewer.
#pragma once

#include <string>

#include "ferrit/drives/raw_layouts.h"

// The host's second floppy drive, which stands in drive B: without an image.
inline constexpr char kHostFloppy[] = "/dev/fd1";

// Puts the disk in drive B: before the screen is taken: the image or device
// `image` (with the raw layout or libdsk geometry `formatName`, if not
// empty) or, without `haveImage`, the host's second floppy drive. ImageDisk
// and raw images are read in Ferrit's own process; anything else is opened
// by a disk worker.
// Starts the capture of standard error for the run first. False, with the
// reason in `error`, when the image cannot be opened or the disk library
// failed on it. `exporting`: --format may name the layout of a raw export.
// `pll`: the flux decoder's loop settings (--pll, checked; empty: its
// defaults), refused for an image that is not read from its flux.
bool PrepareDrive(bool haveImage, const std::string& image, const std::string& formatName,
                  const std::string& pll, bool exporting, std::string& error);

// Whether the disk worker of the disk in drive B: failed during the run
// (it died, hung or answered out of protocol), which the end of the run
// tells in one line: what was read after it is not the disk's.
bool DiskDriveFailed();

// True when no image was named and the host has no second floppy drive:
// every read would fail.
bool NoDiskToRead();

// The layout of the raw image that PrepareDrive opened, and what chose it;
// false for any other disk.
bool PreparedRawLayout(RawLayoutChoice& layout);

// Called once per disk by the program driver, with KoiTable loaded and
// OutputCopy open: detection, with --charset auto the choice of the set,
// then the viewer; returns when the user declines to read from a new sector.
void RunDiskPart();
