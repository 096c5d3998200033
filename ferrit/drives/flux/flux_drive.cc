#include "ferrit/drives/flux/flux_drive.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "ferrit/drives/disk_drive.h"
#include "ferrit/drives/flux/cell_stream.h"
#include "ferrit/drives/flux/clock_recovery.h"
#include "ferrit/drives/flux/flux_track_decode.h"
#include "ferrit/drives/flux/hfe_image.h"
#include "ferrit/drives/flux/kryoflux_set.h"
#include "ferrit/drives/flux/scp_image.h"
#include "ferrit/drives/flux/sector_merge.h"
#include "ferrit/drives/flux/track_decoder.h"
#include "ferrit/drives/flux/track_figures.h"
#include "ferrit/drives/image_signature.h"

namespace {

enum class ImageKind : std::uint8_t { kScp, kHfe, kKryoFlux };

// The drive answers for BIOS unit 1, as the other back ends do.
constexpr std::uint8_t kUnit = 1;
// Decoded tracks kept: detection probes a track's sectors one after another.
constexpr std::size_t kCachedTracks = 4;
constexpr std::uint64_t kWeakSeed = 0x9E3779B97F4A7C15u;
// A probe for one sector reads from this many bytes before its ID mark
// (for the clock to settle) to this many after it, and its data.
constexpr double kProbeLeadBytes = 96;
constexpr double kProbeFieldBytes = 128;
// After this many probes of one track, the whole track is decoded: its
// other sectors are wanted too.
constexpr int kProbesBeforeDecoding = 3;
// A bitstream's flux is given in ticks of this share of a cell.
constexpr std::uint32_t kBitstreamTicksPerCell = 16;

struct CachedTrack {
  bool used = false;
  std::uint8_t cylinder = 0;
  std::uint8_t head = 0;
  std::uint64_t lastUse = 0;
  bool weak = false;  // holds weak cells: dropped at a reset, so that a retry reads afresh
  std::vector<DecodedSector> sectors;
  TrackFacts facts;
};

// Where each sector number was last seen on a decoded track, so that a
// verify of a track not decoded yet can look there first (detection
// probes the same sector on track after track).
struct SectorPlace {
  bool known = false;
  double position = 0;  // share of the revolution from the index
  double cellsPerRevolution = 0;
  std::uint8_t cellsPerByte = 16;
  std::uint16_t bytes = 0;
};

}  // namespace

struct FluxDrive {
  ImageKind kind = ImageKind::kScp;
  ImageSource source;
  ScpImage scp;
  HfeImage hfe;
  KryoFluxSet kryoflux;
  std::uint16_t cylinders = 0;
  std::uint8_t heads = 0;
  CachedTrack cache[kCachedTracks];
  std::uint64_t useClock = 0;
  std::uint64_t weakRandom = kWeakSeed;
  SectorPlace places[256];
  bool anyPlaceKnown = false;
  double lastPeriod = 0;  // the cell period of the last flux track decoded
  PllSettings pll;
  // The track probed last and how often in a row.
  std::uint8_t probedCylinder = 0, probedHead = 0;
  int probesInARow = 0;
  // Working memory of the decoding, kept from track to track.
  FluxTrack flux;
  CellStream cells;
  std::vector<DecodedSector> found;
};

namespace {

// Notes where the track's sectors are; a number found twice on the track
// gives no place.
void NotePlaces(FluxDrive& drive, const std::vector<DecodedSector>& sectors) {
  for (const DecodedSector& sector : sectors) {
    if (sector.header.state == SectorState::kIdCrcError) continue;
    drive.anyPlaceKnown = true;
    SectorPlace& place = drive.places[sector.header.sector];
    place.known = true;
    place.position = sector.position;
    place.cellsPerRevolution = static_cast<double>(sector.revolutionCells);
    place.cellsPerByte = sector.cellsPerByte;
    place.bytes = sector.header.bytes;
  }
  for (std::size_t i = 0; i < sectors.size(); ++i) {
    for (std::size_t j = i + 1; j < sectors.size(); ++j) {
      if (sectors[i].header.sector == sectors[j].header.sector) {
        drive.places[sectors[i].header.sector].known = false;
      }
    }
  }
}

// Looks for a sector in the first revolution of a flux track that is not
// decoded yet: where its number was last seen, or, while no sector has
// been seen yet, in the whole revolution (whose sectors then tell where to
// look next). True when it is there and reads good. The bit cells are
// taken without the PLL, which is quick and good on clean flux; anything
// else is left to the whole track, which the PLL reads.
bool ProbeSector(FluxDrive& drive, std::uint8_t cylinder, std::uint8_t head, std::uint8_t number) {
  if (drive.kind != ImageKind::kScp) return false;
  if (drive.probesInARow > 0 && drive.probedCylinder == cylinder && drive.probedHead == head) {
    if (++drive.probesInARow > kProbesBeforeDecoding) return false;
  } else {
    drive.probedCylinder = cylinder;
    drive.probedHead = head;
    drive.probesInARow = 1;
  }
  const SectorPlace& place = drive.places[number];
  const bool wholeRevolution = !drive.anyPlaceKnown;
  double from = 0, to = 1;
  if (!wholeRevolution) {
    if (!place.known || place.cellsPerRevolution <= 0) return false;
    // From a little before the IDAM to the end of the data field and its CRC.
    const double byteShare = place.cellsPerByte / place.cellsPerRevolution;
    from = place.position - kProbeLeadBytes * byteShare;
    to = place.position + (kProbeFieldBytes + place.bytes) * byteShare;
    if (from < 0 || to > 1) return false;
  }
  if (!ReadScpWindow(drive.source, drive.scp, cylinder, head, from, to, drive.flux)) return false;
  double period = 0;
  if (drive.lastPeriod > 0 ? !RefineCellPeriod(drive.flux, drive.lastPeriod, period)
                           : !EstimateCellPeriod(drive.flux, period)) {
    return false;
  }
  drive.lastPeriod = period;
  QuantizeCells(drive.flux, period, drive.cells);
  DecodeSectors(drive.cells, drive.found);
  if (wholeRevolution) NotePlaces(drive, drive.found);
  for (const DecodedSector& sector : drive.found) {
    if (sector.header.sector != number || sector.header.state == SectorState::kIdCrcError) {
      continue;
    }
    if (sector.header.state != SectorState::kGood && sector.header.state != SectorState::kDeleted) {
      return false;
    }
    // The place as found here: the next track is likely to have it there.
    drive.places[number].position = from + sector.position * (to - from);
    return true;
  }
  return false;
}

bool Decode(FluxDrive& drive, std::uint8_t cylinder, std::uint8_t head, CachedTrack& into) {
  CellStream& cells = drive.cells;
  ClearCells(cells);
  into.facts = TrackFacts{};
  double cellNanoseconds = 0;
  const bool flux = drive.kind == ImageKind::kScp || drive.kind == ImageKind::kKryoFlux;
  if (flux) {
    bool present = false;
    std::string error;
    if (drive.kind == ImageKind::kScp
            ? !ReadScpTrack(drive.source, drive.scp, cylinder, head, drive.flux, present)
            : !ReadKryoFluxTrack(drive.kryoflux, cylinder, head, drive.flux, present, error)) {
      return false;
    }
    into.facts.inImage = present;
    into.facts.cutShort =
        drive.kind == ImageKind::kScp && ScpTrackCutShort(drive.scp, cylinder, head);
    double period = 0;
    if (present && EstimateCellPeriod(drive.flux, period)) {
      DecodeFluxTrack(drive.flux, period, drive.pll, cells, into.sectors);
      drive.lastPeriod = period;
      cellNanoseconds = period * drive.flux.tickNanoseconds;
    } else {
      into.sectors.clear();
    }
    if (present) RevolutionFigures(drive.flux, into.facts);
  } else {
    if (!ReadHfeTrack(drive.source, drive.hfe, cylinder, head, drive.weakRandom, cells)) {
      return false;
    }
    // The header's bit rate is half the cell rate.
    cellNanoseconds = 5e5 / drive.hfe.bitRate;
    const double revolution = static_cast<double>(RevolutionCells(cells, 0)) * cellNanoseconds;
    if (PlausibleRevolution(revolution)) {
      into.facts.revolutionNanoseconds = static_cast<std::uint32_t>(revolution);
    }
  }
  if (!flux) DecodeTrack(cells, into.sectors);
  EncodingFigures(into.sectors, cellNanoseconds, into.facts);
  // Which revolution each header was kept from, where a capture has several.
  for (DecodedSector& sector : into.sectors) {
    sector.header.revolution =
        flux ? static_cast<std::uint8_t>(std::min<std::size_t>(sector.revolution + 1, 255)) : 0;
  }
  into.weak = cells.weak;
  NotePlaces(drive, into.sectors);
  return true;
}

// The decoded track, from the cache or decoded now; null when the image
// could no longer be read.
const CachedTrack* Track(FluxDrive& drive, std::uint8_t cylinder, std::uint8_t head) {
  ++drive.useClock;
  CachedTrack* oldest = &drive.cache[0];
  for (CachedTrack& entry : drive.cache) {
    if (entry.used && entry.cylinder == cylinder && entry.head == head) {
      entry.lastUse = drive.useClock;
      return &entry;
    }
    if (!entry.used || (oldest->used && entry.lastUse < oldest->lastUse)) oldest = &entry;
  }
  oldest->used = false;
  if (!Decode(drive, cylinder, head, *oldest)) return nullptr;
  oldest->used = true;
  oldest->cylinder = cylinder;
  oldest->head = head;
  oldest->lastUse = drive.useClock;
  return oldest;
}

bool Cached(const FluxDrive& drive, std::uint8_t cylinder, std::uint8_t head) {
  for (const CachedTrack& entry : drive.cache) {
    if (entry.used && entry.cylinder == cylinder && entry.head == head) return true;
  }
  return false;
}

bool OnImage(const FluxDrive& drive, std::uint8_t unit, std::uint8_t track, std::uint8_t head) {
  return unit == kUnit && track < drive.cylinders && head < drive.heads;
}

// The status of a sector and, where it has data, the sector.
std::uint8_t Find(FluxDrive& drive, std::uint8_t unit, std::uint8_t track, std::uint8_t head,
                  std::uint8_t number, const DecodedSector*& sector) {
  sector = nullptr;
  if (!OnImage(drive, unit, track, head)) return kStatusSectorNotFound;
  const CachedTrack* decoded = Track(drive, track, head);
  if (decoded == nullptr) return kStatusTimeOut;
  for (const DecodedSector& candidate : decoded->sectors) {
    if (candidate.header.sector != number || candidate.header.state == SectorState::kIdCrcError) {
      continue;
    }
    sector = &candidate;
    switch (candidate.header.state) {
      case SectorState::kNoData:
        return kStatusNoAddressMark;
      case SectorState::kDataCrcError:
        return kStatusBadCrc;
      default:
        return kStatusOk;
    }
  }
  return kStatusSectorNotFound;
}

FluxDrive& Drive(void* self) {
  return *static_cast<FluxDrive*>(self);
}

// A reset drops the tracks that hold weak cells, so that a retry reads
// them afresh.
void FluxReset(void* self, std::uint8_t) {
  for (CachedTrack& entry : Drive(self).cache) {
    if (entry.weak) entry.used = false;
  }
}

std::uint8_t FluxRead(void* self, std::uint8_t unit, std::uint8_t track, std::uint8_t head,
                      std::uint8_t number, unsigned char* buffer, std::size_t& bytes) {
  const DecodedSector* sector = nullptr;
  std::uint8_t status = Find(Drive(self), unit, track, head, number, sector);
  bytes = sector != nullptr ? sector->header.bytes : kDefaultSectorBytes;
  if (sector != nullptr && !sector->data.empty()) {
    std::memcpy(buffer, sector->data.data(), sector->data.size());
  }
  return status;
}

std::uint8_t FluxVerify(void* self, std::uint8_t unit, std::uint8_t track, std::uint8_t head,
                        std::uint8_t number) {
  FluxDrive& drive = Drive(self);
  if (OnImage(drive, unit, track, head) && !Cached(drive, track, head) &&
      ProbeSector(drive, track, head, number)) {
    return kStatusOk;
  }
  const DecodedSector* sector = nullptr;
  return Find(drive, unit, track, head, number, sector);
}

void FluxLayout(void* self, std::uint8_t unit, DriveLayout& out) {
  FluxDrive& drive = Drive(self);
  out = DriveLayout{};
  if (unit != kUnit) return;
  out.recordedIds = true;
  out.cylinders = drive.cylinders;
  out.heads = drive.heads;
  const CachedTrack* first = OnImage(drive, unit, 0, 0) ? Track(drive, 0, 0) : nullptr;
  if (first == nullptr) return;
  const DecodedSector* lowest = nullptr;
  unsigned sectors = 0;
  for (const DecodedSector& sector : first->sectors) {
    if (sector.header.state == SectorState::kIdCrcError) continue;
    ++sectors;
    if (lowest == nullptr || sector.header.sector < lowest->header.sector) lowest = &sector;
  }
  out.sectors = static_cast<std::uint8_t>(sectors);
  if (lowest != nullptr) {
    out.firstSector = lowest->header.sector;
    out.sectorBytes = lowest->header.bytes;
  }
}

std::uint8_t FluxTrackHeaders(void* self, std::uint8_t unit, std::uint8_t track, std::uint8_t head,
                              TrackHeaders& out) {
  FluxDrive& drive = Drive(self);
  out.facts = TrackFacts{};
  out.count = 0;
  if (unit != kUnit) return kStatusSectorNotFound;
  // A track beyond the image lists as an unformatted one: no headers.
  if (!OnImage(drive, unit, track, head)) {
    out.facts.inImage = false;
    return kStatusOk;
  }
  const CachedTrack* decoded = Track(drive, track, head);
  if (decoded == nullptr) return kStatusTimeOut;
  out.facts = decoded->facts;
  for (const DecodedSector& sector : decoded->sectors) {
    if (out.count >= kMaxTrackHeaders) break;
    out.headers[out.count++] = sector.header;
  }
  return kStatusOk;
}

}  // namespace

const DiskDrive kFluxDrive = {FluxReset, FluxRead, FluxVerify, FluxLayout, FluxTrackHeaders};

bool OpenFluxDrive(const std::string& path, FluxDrive*& out, std::string& error) {
  ImageSource source;
  if (!OpenFileSource(path, source, error)) return false;
  return OpenFluxDriveOn(source, path, out, error);
}

bool OpenFluxDriveOn(const ImageSource& source, const std::string& name, FluxDrive*& out,
                     std::string& error) {
  ImageSource owned = source;
  unsigned char head[kSignatureBytes] = {};
  std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(owned.size, sizeof head));
  auto drive = std::make_unique<FluxDrive>();
  std::string reason;
  bool ok = false;
  const ImageType type =
      ReadAt(owned, 0, head, size) ? ImageTypeOf(head, size) : ImageType::kUnknown;
  if (!IsFluxType(type)) {
    reason = "not an SCP or HFE image";
  } else if (type == ImageType::kScp) {
    drive->kind = ImageKind::kScp;
    ok = ReadScpImage(owned, drive->scp, reason);
    drive->cylinders = drive->scp.cylinders;
    drive->heads = drive->scp.heads;
  } else {
    drive->kind = ImageKind::kHfe;
    ok = ReadHfeImage(owned, drive->hfe, reason);
    drive->cylinders = drive->hfe.cylinders;
    drive->heads = drive->hfe.heads;
  }
  if (!ok) {
    CloseSource(owned);
    error = name + ": " + reason;
    return false;
  }
  drive->source = owned;
  out = drive.release();
  return true;
}

void SetFluxDrivePll(FluxDrive& drive, const PllSettings& pll) {
  drive.pll = pll;
  for (CachedTrack& entry : drive.cache) entry.used = false;
}

bool OpenKryoFluxDrive(const std::string& path, FluxDrive*& out, std::string& error) {
  auto drive = std::make_unique<FluxDrive>();
  if (!OpenKryoFluxSet(path, drive->kryoflux, error)) return false;
  drive->kind = ImageKind::kKryoFlux;
  drive->cylinders = drive->kryoflux.cylinders;
  drive->heads = drive->kryoflux.heads;
  out = drive.release();
  return true;
}

bool ReadFluxDriveTrack(FluxDrive& drive, unsigned cylinder, unsigned head, FluxTrack& out,
                        bool& present, std::string& error) {
  out = FluxTrack{};
  present = false;
  if (cylinder >= drive.cylinders || head >= drive.heads) return true;
  if (drive.kind == ImageKind::kScp) {
    if (ReadScpTrack(drive.source, drive.scp, cylinder, head, out, present)) return true;
    error = "the image can no longer be read";
    return false;
  }
  if (drive.kind == ImageKind::kKryoFlux) {
    return ReadKryoFluxTrack(drive.kryoflux, cylinder, head, out, present, error);
  }
  CellStream cells;
  std::uint64_t random = kWeakSeed;
  if (!ReadHfeTrack(drive.source, drive.hfe, cylinder, head, random, cells)) {
    error = "the image can no longer be read";
    return false;
  }
  present = cells.count > 0;
  // The header's bit rate is half the cell rate; ticks of a sixteenth of
  // a cell let the histogram's bins be finer than a cell.
  out.tickNanoseconds = 5e5 / drive.hfe.bitRate / kBitstreamTicksPerCell;
  const std::size_t round = RevolutionCells(cells, 0);
  std::uint32_t run = 0;
  for (std::size_t i = 0; i < round; ++i) {
    run += kBitstreamTicksPerCell;
    if ((CellWindow(cells, i) >> 63) != 0) {
      out.intervals.push_back(run);
      run = 0;
    }
  }
  out.revolutionStarts.assign(1, 0);
  out.countedRevolutions = 1;
  return true;
}

void CloseFluxDrive(FluxDrive* drive) {
  if (drive == nullptr) return;
  CloseSource(drive->source);
  CloseKryoFluxSet(drive->kryoflux);
  delete drive;
}
