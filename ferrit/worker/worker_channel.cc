#include "ferrit/worker/worker_channel.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstring>

#include "ferrit/drives/disk_drive.h"
#include "ferrit/worker/monotonic_clock.h"

bool SendRecord(int socket, const void* record, std::size_t length) {
  for (;;) {
    ssize_t sent = send(socket, record, length, MSG_NOSIGNAL);
    if (sent >= 0) return static_cast<std::size_t>(sent) == length;
    if (errno != EINTR) return false;
  }
}

bool AwaitAnswer(int socket, int limitMs, WorkerAnswer& answer, std::size_t& length, bool& closed) {
  long long deadline = MonotonicMs() + limitMs;
  closed = false;
  for (;;) {
    long long left = deadline - MonotonicMs();
    if (left <= 0) return false;
    struct pollfd ready = {socket, POLLIN, 0};
    int polled = poll(&ready, 1, static_cast<int>(left));
    if (polled < 0 && errno != EINTR) {
      closed = true;
      return false;
    }
    if (polled <= 0) continue;
    ssize_t got = recv(socket, &answer, sizeof(answer), MSG_TRUNC | MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) {
      closed = true;
      return false;
    }
    length = static_cast<std::size_t>(got);
    return true;
  }
}

namespace {

// A sector header within its ranges. Sizes are checked only against what
// Ferrit's records hold, not held to kMinSectorBytes..kMaxSectorBytes as a
// drive's answer is: the worker passes the drive's answer on unchanged, and
// the check refuses what cannot be the drive's, not what a drive might
// answer.
bool HeaderHeld(const WireSectorHeader& header) {
  return header.state <= static_cast<std::uint8_t>(SectorState::kDeleted) &&
         header.bytes <= kMaxSectorBytes;
}

// A track-listing run: whole listings up to the count, each but the last
// with headers and status 0; a run that ends on a full listing reached its
// count, track 255 or the end of the room.
bool CheckListingRun(const DriveRequest& request, const WorkerAnswer& given, std::size_t payload) {
  if (request.step != 1 && request.step != 2) return false;
  const unsigned char* listings = given.payload.listings;
  std::size_t at = 0;
  std::size_t count = 0;
  bool ended = false;
  bool lastEmpty = false;
  std::uint8_t status = 0;
  unsigned track = request.track;
  unsigned head = request.head;
  while (at < payload) {
    if (ended || payload - at < sizeof(WireTrackListing)) return false;
    WireTrackListing listing;
    std::memcpy(&listing, listings + at, sizeof(listing));
    at += sizeof(listing);
    if (payload - at < listing.count * sizeof(WireSectorHeader)) return false;
    for (std::size_t i = 0; i < listing.count; ++i) {
      WireSectorHeader header;
      std::memcpy(&header, listings + at, sizeof(header));
      at += sizeof(header);
      if (!HeaderHeld(header)) return false;
    }
    if (++count > request.count || count > kMaxTrackHeadersRun) return false;
    status = listing.status;
    if (listing.status != kStatusOk) ended = true;
    lastEmpty = listing.count == 0;
    if (++head >= request.step) {
      head = 0;
      if (track++ == 255) ended = true;
    }
  }
  if (count == 0 || given.header.status != status) return false;
  bool roomLeft = payload + kLongestListing <= sizeof(given.payload.listings);
  return ended || lastEmpty || count == request.count || !roomLeft;
}

}  // namespace

bool CheckWorkerAnswer(const DriveRequest& request, const WorkerAnswer& given, std::size_t length) {
  if (length < sizeof(WorkerAnswerHeader) || length > sizeof(WorkerAnswer)) return false;
  const WorkerAnswerHeader& header = given.header;
  std::size_t payload = length - sizeof(WorkerAnswerHeader);
  if (header.sequence != request.sequence || header.operation != request.operation ||
      header.payloadBytes != payload) {
    return false;
  }
  switch (static_cast<WorkerOperation>(request.operation)) {
    case WorkerOperation::kRead:
      // Any size the payload carries, as for a header (a read answers at
      // least one byte).
      return header.bytes >= 1 && header.bytes <= kMaxSectorBytes && payload == header.bytes;
    case WorkerOperation::kReset:
    case WorkerOperation::kClose:
      return header.status == 0 && header.bytes == 0 && payload == 0;
    case WorkerOperation::kVerify:
      return header.bytes == 0 && payload == 0;
    case WorkerOperation::kLayout:
      return header.status == 0 && header.bytes == 0 && payload == sizeof(WireLayout) &&
             given.payload.layout.recordedIds <= 1;
    case WorkerOperation::kTrackHeaders: {
      if (header.bytes != 0 || payload < TrackHeadersPayload(0)) return false;
      const WireTrackHeaders& headers = given.payload.headers;
      if (headers.count > kMaxTrackHeaders || payload != TrackHeadersPayload(headers.count)) {
        return false;
      }
      for (std::size_t i = 0; i < headers.count; ++i) {
        if (!HeaderHeld(headers.headers[i])) return false;
      }
      return true;
    }
    case WorkerOperation::kVerifyRun: {
      // Every verify passed but the last, which failed unless the run
      // reached its count or the last address.
      if (header.bytes != 0 || payload < 1 || payload > request.count || payload > kMaxVerifyRun ||
          header.status != given.payload.statuses[payload - 1]) {
        return false;
      }
      for (std::size_t i = 0; i + 1 < payload; ++i) {
        if (given.payload.statuses[i] != kStatusOk) return false;
      }
      unsigned start = request.step != 0 ? request.track : request.sector;
      bool cut = payload < request.count && start + payload - 1 < 255;
      return !cut || header.status != kStatusOk;
    }
    case WorkerOperation::kTrackHeadersRun:
      return header.bytes == 0 && CheckListingRun(request, given, payload);
    case WorkerOperation::kOpen:
      break;
  }
  return false;
}

bool CheckOpenAnswer(std::uint32_t sequence, const WorkerAnswer& given, std::size_t length) {
  if (length < sizeof(WorkerAnswerHeader) || length > sizeof(WorkerAnswer)) return false;
  const WorkerAnswerHeader& header = given.header;
  std::size_t payload = length - sizeof(WorkerAnswerHeader);
  if (header.sequence != sequence ||
      header.operation != static_cast<std::uint8_t>(WorkerOperation::kOpen) ||
      header.payloadBytes != payload || header.bytes != 0) {
    return false;
  }
  if (header.status == 0) {
    return payload == sizeof(WireLayout) && given.payload.layout.recordedIds <= 1;
  }
  return header.status == 1 && payload <= kWorkerErrorBytes;
}
