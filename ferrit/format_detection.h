// Format detection: probes the disk in drive B: with verify calls, prints
// whether it has a second side, the sectors per track and the number of
// tracks, and keeps the last sector and track in DiskGeometry.
#pragma once

#include <cstdint>

// DiskGeometry, shared with the sector viewer. All 0 at start, set afresh by
// every detection.
extern std::uint8_t LastSector;  // highest sector found on track 0, head 0
extern std::uint8_t LastTrack;   // highest track found
extern std::uint8_t Drive;       // BIOS unit of the drive: always 1
extern std::uint8_t Sector;      // current position: probe counters, then the viewer's
extern std::uint8_t Track;
extern std::uint8_t Head;

// Probes the disk and prints the findings at the cursor of the window.
// A search for a drive that verifies every number ends when its counter
// would pass 255, as though the next number had failed.
void DetectFormat();
