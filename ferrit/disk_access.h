// The BIOS disk service as Ferrit uses it: reset, one-sector read and verify
// of a drive, the status of the last call and its Russian text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/bounded_string.h"

// A Russian text written in UTF-8 in the source and kept as the CP866 bytes
// that the screen shows. Built at compile time; a character that CP866 lacks
// stops the build.
struct Cp866Text {
  static constexpr std::size_t kCapacity = 80;
  char bytes[kCapacity] = {};
  std::size_t length = 0;

  consteval Cp866Text(const char* utf8) {  // NOLINT: implicit from a literal
    std::size_t i = 0;
    while (utf8[i] != 0) {
      unsigned char lead = static_cast<unsigned char>(utf8[i]);
      unsigned code = lead;
      if (lead >= 0x80) {
        if ((lead & 0xE0) != 0xC0) throw "only ASCII and two-byte letters";
        code = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
        ++i;
      }
      ++i;
      if (length == kCapacity) throw "text too long";
      bytes[length++] = static_cast<char>(ToCp866(code));
    }
  }
  constexpr std::string_view View() const { return std::string_view(bytes, length); }

 private:
  static consteval unsigned char ToCp866(unsigned code) {
    if (code < 0x80) return static_cast<unsigned char>(code);
    if (code >= 0x410 && code <= 0x43F) return static_cast<unsigned char>(code - 0x410 + 0x80);
    if (code >= 0x440 && code <= 0x44F) return static_cast<unsigned char>(code - 0x440 + 0xE0);
    if (code == 0x401) return 0xF0;  // Ё
    if (code == 0x451) return 0xF1;  // ё
    throw "no CP866 code for this character";
  }
};

// BIOS service function codes for DiskCall.
inline constexpr std::uint8_t kDiskRead = 2;
inline constexpr std::uint8_t kDiskVerify = 4;

inline constexpr std::size_t kSectorSize = 512;

// Status of the last DiskCall in the low byte; 0 at start, never cleared.
extern std::uint16_t BiosDiskStatus;
// The only buffer ever passed to DiskCall; all zero at start.
extern unsigned char SectorBuffer[kSectorSize];
// Text of the last listed failing status; empty at start, never cleared.
extern BoundedString<66> DiskMessage;

struct DiskStatusEntry {
  std::uint8_t code;
  Cp866Text text;
};
inline constexpr std::size_t kDiskStatusCount = 25;
extern const DiskStatusEntry DiskStatusTable[kDiskStatusCount];

// Resets the disk system for `drive`; BiosDiskStatus keeps its value.
void ResetDisk(std::uint8_t drive);

// Performs `function` (2 read, 4 verify) on one sector of `drive` and leaves
// the status in BiosDiskStatus. Other function codes answer 01h.
void DiskCall(std::uint8_t function, std::uint8_t drive, std::uint8_t sector,
              std::uint8_t track, std::uint8_t head, unsigned char (&buffer)[kSectorSize]);

// Puts the text of BiosDiskStatus into DiskMessage; a status of 0 or one
// without a text leaves DiskMessage as it is.
void StatusMessage();
