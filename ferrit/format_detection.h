// Format detection: probes the disk in drive B: with verify calls, reports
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

// The stages of a detection, each announced before its probes run.
enum class DetectionStage : std::uint8_t {
  kSurface,  // the start, before the side test
  kSectors,  // the sector search on track 0
  kTracks,   // the track search
};

// Where detection's findings go, in the order they are found: the screen's
// window prints each as its Russian line; the sector map keeps the numbers.
struct DetectionReport {
  void (*stage)(DetectionStage stage);
  void (*sides)(bool twoSided);
  void (*sectorsPerTrack)(int count);
  void (*tracks)(int count);
};

// Prints each finding at the cursor of the window.
extern const DetectionReport kScreenDetectionReport;

// Probes the disk and hands each finding to `report`.
// A search for a drive that verifies every number ends when its counter
// would pass 255, as though the next number had failed.
void DetectFormat(const DetectionReport& report);

// The same, printed on the screen.
void DetectFormat();
