#include "tests/flux/flux_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// CRC-16/CCITT bit by bit, apart from the table the drive uses.
std::uint16_t Crc(std::uint16_t crc, const std::string& bytes) {
  for (unsigned char byte : bytes) {
    crc ^= static_cast<std::uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return crc;
}

class TrackWriter {
 public:
  TrackWriter(TrackEncoding encoding, bool doubled) : encoding_(encoding), doubled_(doubled) {}

  // A byte with its normal clock.
  void Byte(unsigned char data) {
    if (encoding_ == TrackEncoding::kMfm) {
      for (int bit = 7; bit >= 0; --bit) {
        int d = (data >> bit) & 1;
        Cell(!previous_ && !d);
        Cell(d);
        previous_ = d;
      }
    } else {
      FmByte(0xFF, data);
    }
  }
  void Bytes(unsigned char data, unsigned count) {
    for (unsigned i = 0; i < count; ++i) Byte(data);
  }
  void Bytes(const std::string& data) {
    for (unsigned char c : data) Byte(c);
  }
  // An MFM byte from its raw 16 cells (the syncs with a missing clock).
  void MfmRaw(unsigned cells) {
    for (int bit = 15; bit >= 0; --bit) Cell((cells >> bit) & 1);
    previous_ = cells & 1;
  }
  void FmByte(unsigned char clock, unsigned char data) {
    for (int bit = 7; bit >= 0; --bit) {
      Cell((clock >> bit) & 1);
      Cell((data >> bit) & 1);
    }
  }
  std::vector<std::uint8_t>& Cells() { return cells_; }

 private:
  void Cell(int one) {
    cells_.push_back(static_cast<std::uint8_t>(one));
    if (encoding_ == TrackEncoding::kFm && doubled_) cells_.push_back(0);
  }
  TrackEncoding encoding_;
  bool doubled_;
  int previous_ = 0;
  std::vector<std::uint8_t> cells_;
};

constexpr unsigned kA1 = 0x4489;
constexpr unsigned kC2 = 0x5224;

// Writes a mark: the syncs and mark byte (MFM) or the mark with its clock
// (FM); gives what its CRC starts from. A damaged mark has its normal clock.
std::uint16_t Mark(TrackWriter& w, TrackEncoding encoding, unsigned char mark,
                   bool damaged = false) {
  if (encoding == TrackEncoding::kMfm) {
    w.Bytes(0x00, 12);
    for (int i = 0; i < 3; ++i) damaged ? w.Byte(0xA1) : w.MfmRaw(kA1);
    w.Byte(mark);
    return Crc(0xFFFF, std::string("\xA1\xA1\xA1", 3) + static_cast<char>(mark));
  }
  w.Bytes(0x00, 6);
  w.FmByte(damaged ? 0xFF : 0xC7, mark);
  return Crc(0xFFFF, std::string(1, static_cast<char>(mark)));
}

void Crc16(TrackWriter& w, std::uint16_t crc, bool wrong) {
  if (wrong) crc ^= 0x5A5A;
  w.Byte(static_cast<unsigned char>(crc >> 8));
  w.Byte(static_cast<unsigned char>(crc));
}

// Normally distributed numbers from a seeded xorshift, the same everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed ? seed : 1) {}
  double Uniform() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return (static_cast<double>(state_ >> 11) + 0.5) / 9007199254740992.0;
  }
  double Gaussian() {
    if (haveSpare_) {
      haveSpare_ = false;
      return spare_;
    }
    double r = std::sqrt(-2 * std::log(Uniform()));
    double angle = 2 * M_PI * Uniform();
    spare_ = r * std::sin(angle);
    haveSpare_ = true;
    return r * std::cos(angle);
  }

 private:
  std::uint64_t state_;
  double spare_ = 0;
  bool haveSpare_ = false;
};

void Le16(std::string& out, std::size_t at, unsigned value) {
  out[at] = static_cast<char>(value & 0xFF);
  out[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}
void Le32(std::string& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string SectorPattern(std::uint8_t cylinder, std::uint8_t head, std::uint8_t sector,
                          std::size_t bytes) {
  std::string data(bytes, '\0');
  for (std::size_t i = 0; i < bytes; ++i) {
    data[i] = static_cast<char>((i * 7 + cylinder * 31 + head * 17 + sector * 3 + (i >> 8)) & 0xFF);
  }
  return data;
}

TrackPlan RegularTrack(std::uint8_t cylinder, std::uint8_t head, unsigned count,
                       std::uint8_t sizeCode, std::uint8_t first, TrackEncoding encoding) {
  TrackPlan track;
  track.encoding = encoding;
  for (unsigned i = 0; i < count; ++i) {
    SectorPlan s;
    s.cylinder = cylinder;
    s.head = head;
    s.sector = static_cast<std::uint8_t>(first + i);
    s.sizeCode = sizeCode;
    s.data = SectorPattern(cylinder, head, s.sector, std::size_t{128} << sizeCode);
    track.sectors.push_back(s);
  }
  return track;
}

std::vector<std::uint8_t> EncodeTrack(const TrackPlan& track) {
  const TrackEncoding enc = track.encoding;
  const bool mfm = enc == TrackEncoding::kMfm;
  const unsigned char gapByte = mfm ? 0x4E : 0xFF;
  const unsigned gap3 = track.gap3 ? track.gap3 : (mfm ? 54 : 27);
  TrackWriter w(enc, track.fmDoubled);
  w.Bytes(gapByte, mfm ? 80 : 40);
  if (track.indexMark) {
    if (mfm) {
      w.Bytes(0x00, 12);
      for (int i = 0; i < 3; ++i) w.MfmRaw(kC2);
      w.Byte(0xFC);
    } else {
      w.Bytes(0x00, 6);
      w.FmByte(0xD7, 0xFC);
    }
  }
  w.Bytes(gapByte, mfm ? 50 : 26);
  for (const SectorPlan& s : track.sectors) {
    if (s.missing) continue;
    std::string id = {static_cast<char>(s.cylinder), static_cast<char>(s.head),
                      static_cast<char>(s.sector), static_cast<char>(s.sizeCode)};
    std::uint16_t crc = Mark(w, enc, 0xFE, s.idMarkDamaged);
    w.Bytes(id);
    Crc16(w, Crc(crc, id), s.idCrcError);
    w.Bytes(gapByte, mfm ? 22 : 11);
    std::size_t bytes = std::size_t{128} << std::min<unsigned>(s.sizeCode, 7);
    if (s.noData) {
      // Where the data field would be: gap.
      w.Bytes(gapByte, static_cast<unsigned>(bytes + (mfm ? 16 : 9)));
    } else {
      std::string data = s.data;
      for (std::size_t i = data.size(); i < bytes; ++i) data += static_cast<char>(s.sector);
      data.resize(bytes);
      crc = Mark(w, enc, s.deleted ? 0xF8 : 0xFB);
      w.Bytes(data);
      Crc16(w, Crc(crc, data), s.dataCrcError);
    }
    w.Bytes(gapByte, gap3);
  }
  std::vector<std::uint8_t>& cells = w.Cells();
  while (cells.size() < track.cellsPerRevolution) w.Byte(gapByte);
  cells.resize(std::max(track.cellsPerRevolution, cells.size()));
  return cells;
}

std::vector<FluxRevolution> CellsToFlux(const std::vector<std::vector<std::uint8_t>>& revolutions,
                                        const FluxOptions& options) {
  Random random(options.seed);
  std::vector<FluxRevolution> out;
  double time = 0;   // ns from the first index
  double phase = 0;  // of the wobble
  std::int64_t lastTick = 0;
  std::int64_t indexTick = 0;
  for (std::size_t r = 0; r < revolutions.size(); ++r) {
    const std::vector<std::uint8_t>& cells = revolutions[r];
    FluxRevolution revolution;
    for (std::size_t k = 0; k < cells.size(); ++k) {
      double speed = 1 + options.speedError + options.wobble * std::sin(phase);
      double length = options.cellNanoseconds / speed;
      if (cells[k]) {
        // The transition sits in the middle of its cell, moved by the jitter
        // and by any shift asked for.
        double at =
            time + length / 2 + random.Gaussian() * options.jitter * options.cellNanoseconds;
        for (const FluxOptions::Shift& shift : options.shifts) {
          if (shift.revolution == r && shift.cell == k) at += shift.cells * length;
        }
        std::int64_t tick = std::llround(at / options.tickNanoseconds);
        if (tick <= lastTick) tick = lastTick + 1;
        revolution.intervals.push_back(static_cast<std::uint32_t>(tick - lastTick));
        lastTick = tick;
      }
      time += length;
      phase += 2 * M_PI * options.wobbleHertz * length * 1e-9;
    }
    std::int64_t end = std::llround(time / options.tickNanoseconds);
    revolution.indexTicks = static_cast<std::uint32_t>(end - indexTick);
    indexTick = end;
    out.push_back(std::move(revolution));
  }
  return out;
}

std::string WriteScp(const std::vector<ScpTrackData>& tracks, const ScpOptions& options) {
  unsigned revolutions = tracks.empty() ? 1 : static_cast<unsigned>(tracks[0].revolutions.size());
  unsigned start = 255, end = 0;
  for (const ScpTrackData& t : tracks) {
    start = std::min(start, t.entry);
    end = std::max(end, t.entry);
  }
  if (tracks.empty()) start = 0;
  std::string file(0x10 + 4 * options.tableEntries, '\0');
  file[0] = 'S';
  file[1] = 'C';
  file[2] = 'P';
  file[3] = 0x19;                     // version 1.9
  file[4] = static_cast<char>(0x80);  // disk type: other
  file[5] = static_cast<char>(revolutions);
  file[6] = static_cast<char>(start);
  file[7] = static_cast<char>(end);
  file[8] = static_cast<char>(options.flags);
  file[9] = 0;  // 16-bit flux entries
  file[10] = static_cast<char>(options.headsField);
  file[11] = static_cast<char>(options.resolution);
  for (const ScpTrackData& t : tracks) {
    std::size_t offset = file.size();
    if (t.entry < options.tableEntries)
      Le32(file, 0x10 + 4 * t.entry, static_cast<std::uint32_t>(offset));
    std::string header(4 + 12 * t.revolutions.size(), '\0');
    header[0] = 'T';
    header[1] = 'R';
    header[2] = 'K';
    header[3] = static_cast<char>(t.entry);
    std::string flux;
    for (std::size_t r = 0; r < t.revolutions.size(); ++r) {
      const FluxRevolution& rev = t.revolutions[r];
      std::size_t first = header.size() + flux.size();
      std::uint32_t entries = 0;
      for (std::uint32_t interval : rev.intervals) {
        while (interval > 0xFFFF) {
          flux += '\0';
          flux += '\0';
          interval -= 0x10000;
          ++entries;
        }
        if (interval == 0) interval = 1;
        flux += static_cast<char>(interval >> 8);
        flux += static_cast<char>(interval & 0xFF);
        ++entries;
      }
      Le32(header, 4 + 12 * r, rev.indexTicks);
      Le32(header, 8 + 12 * r, entries);
      Le32(header, 12 + 12 * r, static_cast<std::uint32_t>(first));
    }
    file += header;
    file += flux;
  }
  std::uint32_t sum = 0;
  for (std::size_t i = 0x10; i < file.size(); ++i) sum += static_cast<unsigned char>(file[i]);
  Le32(file, 12, sum);
  return file;
}

unsigned char HfeByte(unsigned char firstCellFirst) {
  unsigned char r = 0;
  for (int bit = 0; bit < 8; ++bit)
    r |= static_cast<unsigned char>(((firstCellFirst >> bit) & 1) << (7 - bit));
  return r;
}

std::string HfeBytes(const std::vector<std::uint8_t>& cells) {
  std::string out((cells.size() + 7) / 8, '\0');
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (cells[i]) out[i / 8] = static_cast<char>(out[i / 8] | (1 << (i % 8)));
  }
  return out;
}

std::string WriteHfe(const std::vector<std::vector<std::string>>& cylinders,
                     const HfeOptions& options) {
  std::string file(512, '\xFF');
  std::memcpy(file.data(), options.version3 ? "HXCHFEV3" : "HXCPICFE", 8);
  file[8] = 0;
  file[9] = static_cast<char>(cylinders.size());
  file[10] = static_cast<char>(options.heads);
  file[11] = static_cast<char>(options.encoding);
  Le16(file, 12, options.bitRate);
  Le16(file, 14, options.rpm);
  file[16] = 7;  // interface: generic Shugart
  file[17] = 1;
  Le16(file, 18, 1);  // the track list in block 1
  file[20] = 0;
  file[21] = static_cast<char>(0xFF);
  std::string list(512 * ((cylinders.size() * 4 + 511) / 512 + (cylinders.empty() ? 1 : 0)),
                   '\xFF');
  std::string data;
  std::size_t firstBlock = 1 + list.size() / 512;
  for (std::size_t c = 0; c < cylinders.size(); ++c) {
    std::size_t side = 0;
    for (const std::string& s : cylinders[c]) side = std::max(side, s.size());
    std::size_t blocks = (side + 255) / 256;
    std::string track(blocks * 512, '\0');
    for (std::size_t h = 0; h < cylinders[c].size() && h < 2; ++h) {
      const std::string& s = cylinders[c][h];
      for (std::size_t i = 0; i < s.size(); ++i) track[(i / 256) * 512 + h * 256 + i % 256] = s[i];
    }
    Le16(list, 4 * c, static_cast<unsigned>(firstBlock + data.size() / 512));
    Le16(list, 4 * c + 2, static_cast<unsigned>(2 * side));
    data += track;
  }
  return file + list + data;
}

namespace {

void Le32At(std::string& s, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void OutOfBand(std::string& s, unsigned type, const std::string& payload) {
  s += '\x0D';
  s += static_cast<char>(type);
  s += static_cast<char>(payload.size() & 0xFF);
  s += static_cast<char>(payload.size() >> 8);
  s += payload;
}

// The blocks of one interval: Ovl16 for each 10000h, then Flux1, Flux2 or
// Flux3 by size.
std::string FluxBlocks(std::uint32_t interval) {
  std::string s;
  for (; interval >= 0x10000; interval -= 0x10000) s += '\x0B';
  if (interval >= 0x0E && interval <= 0xFF) {
    s += static_cast<char>(interval);
  } else if (interval < 0x800) {
    s += static_cast<char>(interval >> 8);
    s += static_cast<char>(interval & 0xFF);
  } else {
    s += '\x0C';
    s += static_cast<char>(interval >> 8);
    s += static_cast<char>(interval & 0xFF);
  }
  return s;
}

}  // namespace

std::string WriteStream(const std::vector<FluxRevolution>& revolutions,
                        const StreamOptions& options) {
  // The intervals as captured: a lead-in from the end of the last
  // revolution, the revolutions from the first index, the first intervals
  // again after the last.
  std::vector<std::uint32_t> flux;
  std::size_t lead = 0;
  if (!revolutions.empty()) {
    const std::vector<std::uint32_t>& last = revolutions.back().intervals;
    lead = std::min(options.leadIntervals, last.size());
    flux.assign(last.end() - static_cast<std::ptrdiff_t>(lead), last.end());
    for (const FluxRevolution& revolution : revolutions) {
      flux.insert(flux.end(), revolution.intervals.begin(), revolution.intervals.end());
    }
    const std::vector<std::uint32_t>& first = revolutions.front().intervals;
    std::size_t trail = std::min(options.trailIntervals, first.size());
    flux.insert(flux.end(), first.begin(), first.begin() + static_cast<std::ptrdiff_t>(trail));
  }
  // Where each index came: the interval it came in (the first that ends
  // after it) and the sample clocks from that interval's start.
  struct Pulse {
    std::size_t interval;
    std::uint32_t into;
  };
  std::vector<Pulse> pulses;
  std::uint64_t indexTime = 0, start = 0;  // from the first index
  std::size_t k = lead;
  for (std::size_t r = 0; r <= revolutions.size() && !revolutions.empty(); ++r) {
    while (k < flux.size() && start + flux[k] <= indexTime) start += flux[k++];
    pulses.push_back({k, static_cast<std::uint32_t>(indexTime - start)});
    if (r < revolutions.size()) indexTime += revolutions[r].indexTicks;
  }

  std::string s;
  std::uint32_t position = 0;  // stream bytes outside out-of-band blocks
  auto streamInfo = [&] {
    std::string payload;
    Le32At(payload, position);
    Le32At(payload, 0);
    OutOfBand(s, 1, payload);
  };
  auto index = [&](const Pulse& pulse, std::uint32_t at) {
    std::string payload;
    Le32At(payload, at);
    Le32At(payload, pulse.into);
    Le32At(payload, 0);
    OutOfBand(s, 2, payload);
  };
  if (options.sampleClock > 0) {
    OutOfBand(s, 4, "name=KryoFlux DiskSystem, version=3.00s");
    char info[96];
    std::snprintf(info, sizeof info, "sck=%.7f, ick=%.7f", options.sampleClock,
                  options.sampleClock / 8);
    OutOfBand(s, 4, std::string(info) + '\0');
  }
  streamInfo();
  std::size_t nextPulse = 0, nops = 0;
  std::vector<std::pair<std::size_t, std::uint32_t>> lagging;  // pulse, its position
  for (std::size_t i = 0; i <= flux.size(); ++i) {
    for (; nextPulse < pulses.size() && pulses[nextPulse].interval == i; ++nextPulse) {
      if (options.indexLag == 0) {
        index(pulses[nextPulse], position);
      } else {
        lagging.push_back({nextPulse, position});
      }
    }
    for (std::size_t j = 0; j < lagging.size();) {
      if (i - pulses[lagging[j].first].interval >= options.indexLag || i == flux.size()) {
        index(pulses[lagging[j].first], lagging[j].second);
        lagging.erase(lagging.begin() + static_cast<std::ptrdiff_t>(j));
      } else {
        ++j;
      }
    }
    if (i == flux.size()) break;
    std::string blocks = FluxBlocks(flux[i]);
    s += blocks;
    position += static_cast<std::uint32_t>(blocks.size());
    if (options.nopEvery > 0 && (i + 1) % options.nopEvery == 0) {
      std::size_t length = 1 + nops++ % 3;
      s += static_cast<char>(0x08 + length - 1);
      s.append(length - 1, '\0');
      position += static_cast<std::uint32_t>(length);
    }
    if (options.streamInfoEvery > 0 && (i + 1) % options.streamInfoEvery == 0) streamInfo();
  }
  if (options.endBlocks) {
    std::string payload;
    Le32At(payload, position);
    Le32At(payload, 0);
    OutOfBand(s, 3, payload);
    s += "\x0D\x0D\x0D\x0D";
  }
  return s;
}

std::string StreamFileName(unsigned cylinder, unsigned head) {
  char name[32];
  std::snprintf(name, sizeof name, "track%02u.%u.raw", cylinder, head);
  return name;
}
