// The EnvironmentBlock: the editor settings, 25 bytes without gaps, written as
// the last part of the CommandFile. Defaults at start-up, edited by SET
// statements, turned into the stored form once, then listed and written.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kMarginCount = 3;
inline constexpr std::size_t kExtLength = 3;
inline constexpr std::size_t kTabCount = 16;

struct EnvironmentRecord {
  std::uint8_t InsMode;                // 255 on, 0 off
  std::uint8_t MakeBackup;             // 255 yes, 0 no
  std::uint8_t Margins[kMarginCount];  // left, right, third
  std::uint8_t ConfirmChar;            // a key code
  char DfltExt[kExtLength];            // blank-filled, no dot
  std::uint8_t Tabs[kTabCount];        // 255 = no tab stop
};
static_assert(sizeof(EnvironmentRecord) == 25);
static_assert(offsetof(EnvironmentRecord, ConfirmChar) == 5);
static_assert(offsetof(EnvironmentRecord, DfltExt) == 6);
static_assert(offsetof(EnvironmentRecord, Tabs) == 9);

extern EnvironmentRecord EnvironmentBlock;

// Sets every field to its start-up value (margins 1 66 5, tabs 1 8 16 .. 120).
void SetEnvironmentDefaults();
// Turns the block into its stored form: margins and tab stops counted from 0,
// the sixteenth tab stop 255. Runs exactly once.
void ConvertEnvironment();
// ConvertEnvironment, then the settings listing on the console; false when
// that write failed (reported).
bool ListEnvironment();
