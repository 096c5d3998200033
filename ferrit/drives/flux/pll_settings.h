// The settings of the clock recovery's phase-locked loop (PLL): how far
// each transition moves its phase and its frequency, and how far the
// frequency may stray from the rate found, as one value.
#pragma once

#include <string>

struct PllSettings {
  double phaseGain = 1.0 / 16;    // share of each transition's error taken into the phase
  double frequencyGain = 0.0004;  // share of it taken into the frequency
  double periodRange = 0.12;      // the frequency stays within this share of the rate found
};

// The loop settings a retry of a failed sector reads with: slower and
// faster in phase and frequency than `base`.
PllSettings SlowerPll(const PllSettings& base);
PllSettings FasterPll(const PllSettings& base);

// Reads loop settings from text of the form NAME=VALUE,NAME=VALUE,... into
// `out`, whose settings the text does not name stay as they were. The names
// are phase (phaseGain), frequency (frequencyGain) and range (periodRange);
// each value a decimal number above 0: the phase gain at most 1, the
// frequency gain at most 0.1, the range at most 0.5. False, with `error`
// saying what is wrong and `out` unchanged, for anything else (an unknown or
// empty name, a name given twice, a value out of range or not a number).
bool ParsePllSettings(const std::string& text, PllSettings& out, std::string& error);
