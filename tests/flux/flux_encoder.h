// Writes IBM-format tracks for tests: MFM and FM tracks from a list of
// sectors (with chosen faults), as cells; cells as flux with chosen timing
// faults; and whole SCP and HFE image files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class TrackEncoding { kMfm, kFm };

struct SectorPlan {
  std::uint8_t cylinder = 0;
  std::uint8_t head = 0;
  std::uint8_t sector = 1;
  std::uint8_t sizeCode = 2;
  // The data; shorter data is padded with the sector number, longer cut.
  std::string data;
  bool idCrcError = false;     // the ID's CRC is written wrong
  bool dataCrcError = false;   // the data's CRC is written wrong
  bool noData = false;         // the ID has no data field behind it
  bool deleted = false;        // the data has a deleted-data mark
  bool missing = false;        // neither ID nor data is written
  bool idMarkDamaged = false;  // the ID's mark is written with its clock: not found
};

struct TrackPlan {
  TrackEncoding encoding = TrackEncoding::kMfm;
  std::vector<SectorPlan> sectors;
  unsigned gap3 = 0;  // bytes; 0: 54 for MFM, 27 for FM
  // Cells a revolution holds (the track is filled up with gap to this);
  // 100000 is a double-density track at 300 rpm.
  std::size_t cellsPerRevolution = 100000;
  bool indexMark = true;
  // FM written at double rate, each FM cell as two cells (as HFE images
  // and the flux of a single-density disk show it).
  bool fmDoubled = true;
};

// The cells (0 or 1) of one revolution from the index.
std::vector<std::uint8_t> EncodeTrack(const TrackPlan& track);

// A regular track: sectors first..first+count-1 of size code `sizeCode`,
// each filled with its own pattern of the address.
TrackPlan RegularTrack(std::uint8_t cylinder, std::uint8_t head, unsigned count,
                       std::uint8_t sizeCode = 2, std::uint8_t first = 1,
                       TrackEncoding encoding = TrackEncoding::kMfm);

// The data the regular tracks fill a sector with.
std::string SectorPattern(std::uint8_t cylinder, std::uint8_t head, std::uint8_t sector,
                          std::size_t bytes);

struct FluxOptions {
  double cellNanoseconds = 2000;  // 2 us: MFM at 250 kbit/s
  double tickNanoseconds = 25;
  // Gaussian jitter of each transition, as a share of a cell (standard
  // deviation); the transitions move independently of one another.
  double jitter = 0;
  // The drive turns this share faster (negative: slower).
  double speedError = 0;
  // A slow sinusoidal wobble of the speed: its depth and frequency.
  double wobble = 0;
  double wobbleHertz = 5;
  std::uint64_t seed = 1;
  // Transitions moved by a share of a cell (positive: later), each the one
  // in cell `cell` of revolution `revolution`: more than half a cell makes
  // it read in the cell next to its own.
  struct Shift {
    std::size_t revolution = 0;
    std::size_t cell = 0;
    double cells = 0;
  };
  std::vector<Shift> shifts;
};

struct FluxRevolution {
  std::vector<std::uint32_t> intervals;  // ticks
  std::uint32_t indexTicks = 0;
};

// The flux of consecutive revolutions, each with its own cells (the same
// cells for a clean disk, different ones where a revolution reads badly).
std::vector<FluxRevolution> CellsToFlux(const std::vector<std::vector<std::uint8_t>>& revolutions,
                                        const FluxOptions& options);

struct ScpTrackData {
  unsigned entry = 0;  // 2 * cylinder + head, or as the image numbers them
  std::vector<FluxRevolution> revolutions;
};

struct ScpOptions {
  std::uint8_t headsField = 0;  // 0 both sides, 1 side 0, 2 side 1
  std::uint8_t resolution = 0;  // ticks of 25 ns * (resolution + 1)
  std::uint8_t flags = 0x01;    // index-synchronised
  unsigned tableEntries = 168;
};

// A whole SCP file; every track must have the same number of revolutions.
std::string WriteScp(const std::vector<ScpTrackData>& tracks, const ScpOptions& options);

// HFE stores each byte's first cell in its lowest bit.
std::string HfeBytes(const std::vector<std::uint8_t>& cells);
unsigned char HfeByte(unsigned char firstCellFirst);

struct HfeOptions {
  bool version3 = false;
  std::uint8_t heads = 2;
  std::uint8_t encoding = 0;  // 0 IBM MFM, 2 IBM FM
  std::uint16_t bitRate = 250;
  std::uint16_t rpm = 300;
};

// A whole HFE file from each cylinder's side streams (stored bytes, both
// sides of a cylinder as long as each other; a missing side is zeros).
std::string WriteHfe(const std::vector<std::vector<std::string>>& cylinders,
                     const HfeOptions& options);

// KryoFlux streams. The board's sample clock in Hz, and the length of one
// of its clocks: flux for a stream is made with this tick.
inline constexpr double kStreamSampleClock = 18432000.0 * 73 / 14 / 4;
inline constexpr double kStreamTickNanoseconds = 1e9 / kStreamSampleClock;

struct StreamOptions {
  // The sample clock given in a KFInfo block (sck=); 0: no KFInfo block.
  double sampleClock = kStreamSampleClock;
  // The capture starts this many intervals before the first index (taken
  // from the end of the last revolution) and ends this many after the last
  // one (from the start of the first).
  std::size_t leadIntervals = 2000;
  std::size_t trailIntervals = 2000;
  // A Nop block (of 1, 2 and 3 bytes in turn) after every this many flux
  // blocks; 0: none.
  std::size_t nopEvery = 0;
  // A StreamInfo block after every this many flux blocks (and one at the
  // start); 0: only the one at the start.
  std::size_t streamInfoEvery = 0;
  // Each Index block is written this many flux blocks after the interval
  // its stream position names (0: just before it).
  std::size_t indexLag = 0;
  bool endBlocks = true;  // StreamEnd and end-of-file blocks at the end
};

// A stream file ("trackNN.S.raw") of consecutive revolutions whose flux is
// in sample clocks (CellsToFlux with kStreamTickNanoseconds): an Index
// block at the start of each revolution and one after the last.
std::string WriteStream(const std::vector<FluxRevolution>& revolutions,
                        const StreamOptions& options);

// The file name of a track side in a stream set.
std::string StreamFileName(unsigned cylinder, unsigned head);
