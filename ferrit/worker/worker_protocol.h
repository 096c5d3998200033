// The records that Ferrit and its disk worker exchange over their socket
// pair (a sequenced-packet socket, so that every send is one record).
//
// Ferrit sends one OpenRequest first, then DriveRequests; the worker answers
// each with one WorkerAnswer: a fixed header followed by as many payload
// bytes as the header says (the sector's bytes, the layout, the track's
// headers or the open's error text). Every field on the wire is a plain
// integer, so that an answer is checked byte by byte before anything of it is
// taken as a value. The payload records have no initializers: they share a
// union.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ferrit/drives/disk_drive.h"

// The longest path and format name an open request carries, with their NUL.
inline constexpr std::size_t kWorkerPathBytes = 4096;
inline constexpr std::size_t kWorkerFormatBytes = 64;
// The longest text of the flux decoder's loop settings (--pll), with its NUL.
inline constexpr std::size_t kWorkerPllBytes = 128;
// The longest error text an open answer carries, with its NUL.
inline constexpr std::size_t kWorkerErrorBytes = 1024;

enum class WorkerOperation : std::uint8_t {
  kOpen = 1,
  kReset,
  kRead,
  kVerify,
  kLayout,
  kTrackHeaders,
  kClose,            // close the drive and end; answered before the worker exits
  kVerifyRun,        // verifies walking along sectors or tracks, up to the first failure
  kTrackHeadersRun,  // track listings walking track by track and head by head
};

// The most verifies, and the most track listings, one run asks.
inline constexpr std::size_t kMaxVerifyRun = 255;
inline constexpr std::size_t kMaxTrackHeadersRun = 255;

struct OpenRequest {
  std::uint32_t sequence = 0;
  std::uint8_t operation = static_cast<std::uint8_t>(WorkerOperation::kOpen);
  char path[kWorkerPathBytes] = {};
  char formatName[kWorkerFormatBytes] = {};
  // The flux decoder's loop settings as --pll gave them (empty: the
  // defaults).
  char pll[kWorkerPllBytes] = {};
  // 1: an image that needs confinement is opened where the worker cannot
  // be confined.
  std::uint8_t unconfined = 0;
  std::uint8_t unused[2] = {};
};

// One operation of the drive on one address (the fields an operation does
// not use are 0). A verify run starts at the address and goes on to the next
// sector (step 0) or the next track (1), `count` verifies at most, never past
// 255. A track-listing run starts at the track and head and goes on to the
// next head of the track, then head 0 of the next track (`step` heads per
// track, 1 or 2), `count` listings at most, never past track 255.
struct DriveRequest {
  std::uint32_t sequence = 0;
  std::uint8_t operation = 0;
  std::uint8_t unit = 0;
  std::uint8_t track = 0;
  std::uint8_t head = 0;
  std::uint8_t sector = 0;
  std::uint8_t step = 0;
  std::uint8_t count = 0;
  std::uint8_t unused = 0;
};

struct WireLayout {
  std::uint8_t recordedIds;  // 0 or 1
  std::uint8_t heads;
  std::uint8_t sectors;
  std::uint8_t firstSector;
  std::uint16_t cylinders;
  std::uint16_t sectorBytes;
};

struct WireSectorHeader {
  std::uint8_t cylinder;
  std::uint8_t head;
  std::uint8_t sector;
  std::uint8_t sizeCode;
  std::uint16_t bytes;
  std::uint8_t state;  // a SectorState
  std::uint8_t flags;  // bit 0 repaired; bits 4 to 7 the revolution (0 to 15)
};

struct WireTrackFacts {
  std::uint8_t encoding;  // a TrackModulation
  std::uint8_t inImage;   // 0 or 1
  std::uint8_t revolutions;
  std::uint8_t cutShort;  // 0 or 1
  std::uint16_t dataRateKbps;
  std::uint16_t unused2;
  std::uint32_t revolutionNanoseconds;
};

struct WireTrackHeaders {
  std::uint16_t count;  // the headers that follow, up to kMaxTrackHeaders
  std::uint16_t unused;
  WireTrackFacts facts;
  WireSectorHeader headers[kMaxTrackHeaders];
};

// One listing of a track-listing run: its status, its number of headers,
// then that many WireSectorHeader records. Every listing of a run answered 0
// but the last, which may have failed. Inside the drive's layout a run goes
// on past empty tracks (an unformatted one costs no request of its own);
// beyond it, it ends at its first empty listing, so that a run never asks
// the disk library far past the disk. A run also ends where the payload has
// no room left for the longest listing.
struct WireTrackListing {
  std::uint8_t status;
  std::uint8_t count;
  std::uint16_t unused;
  WireTrackFacts facts;
};
inline constexpr std::size_t kLongestListing =
    sizeof(WireTrackListing) + kMaxTrackHeaders * sizeof(WireSectorHeader);

struct WorkerAnswerHeader {
  std::uint32_t sequence = 0;  // the request's
  std::uint8_t operation = 0;  // the request's
  std::uint8_t status = 0;     // a BIOS status; for the open, 0 opened, 1 refused
  std::uint16_t bytes = 0;     // a read's sector size
  std::uint32_t payloadBytes = 0;
};

struct WorkerAnswer {
  WorkerAnswerHeader header;
  union Payload {
    unsigned char data[kMaxSectorBytes];      // read: `bytes` of the sector
    WireLayout layout;                        // layout, and an open that succeeded
    WireTrackHeaders headers;                 // track headers: the count and that many
    char errorText[kWorkerErrorBytes];        // an open that failed: the text, no NUL
    std::uint8_t statuses[kMaxVerifyRun];     // a verify run: every status, the last one failing
    unsigned char listings[kMaxSectorBytes];  // a track-listing run: WireTrackListing records
  } payload;                                  // unless the run reached its count or 255
};

// A sector header's flags on the wire.
inline constexpr std::uint8_t kWireRepaired = 0x01;
inline constexpr unsigned kWireRevolutionShift = 4;
inline constexpr std::uint8_t kWireLastRevolution = 15;

// The payload size of a track-header answer with `count` headers.
inline constexpr std::size_t TrackHeadersPayload(std::size_t count) {
  return offsetof(WireTrackHeaders, headers) + count * sizeof(WireSectorHeader);
}

static_assert(sizeof(OpenRequest) ==
              4 + 1 + kWorkerPathBytes + kWorkerFormatBytes + kWorkerPllBytes + 3);
static_assert(sizeof(DriveRequest) == 12);
static_assert(sizeof(WireLayout) == 8);
static_assert(sizeof(WireSectorHeader) == 8);
static_assert(sizeof(WireTrackFacts) == 12);
static_assert(sizeof(WireTrackListing) == 16);
static_assert(sizeof(WorkerAnswerHeader) == 12);
static_assert(sizeof(WorkerAnswer::Payload) == kMaxSectorBytes);
