// The drive for raw images (the sectors alone, track by track with the
// heads inside), read in Ferrit's own process: a record that owns the
// image's bytes and the layout chosen for them, and the drive's operations
// over it, each taking the record as `self`.
//   - a sector inside the layout reads from its place in the file; one that
//     the layout has but the file is too short for answers 04h, as does any
//     address outside the layout;
//   - a raw image records no sector headers: the track listing answers 01h
//     and the layout says so, as for libdsk's raw images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ferrit/drives/disk_drive.h"
#include "ferrit/drives/raw_layouts.h"

struct RawDrive {
  std::vector<unsigned char> bytes;  // the whole image
  RawLayoutChoice choice;
};

// The drive's operations; their record is a RawDrive. The unit is 1 as for
// the other back ends; a reset changes nothing.
extern const DiskDrive kRawDrive;

// Where sector `sector` of `track`, `head` lies in an image of `layout`:
// false for an address outside the layout.
bool RawSectorOffset(const RawLayout& layout, std::uint8_t track, std::uint8_t head,
                     std::uint8_t sector, std::uint64_t& offset);
