#include "ferrit/drives/flux/pll_settings.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

struct Setting {
  const char* name;
  double PllSettings::*field;
  double most;  // the highest value allowed; every one must be above 0
};
constexpr Setting kSettings[] = {
    {"phase", &PllSettings::phaseGain, 1},
    {"frequency", &PllSettings::frequencyGain, 0.1},
    {"range", &PllSettings::periodRange, 0.5},
};
constexpr const char* kNames = "phase, frequency, range";

// A decimal number, all of `text`: digits with at most one point, nothing
// else (no sign, exponent or blank).
bool Decimal(const std::string& text, double& value) {
  bool digits = false, point = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (!digits) return false;
  errno = 0;
  value = std::strtod(text.c_str(), nullptr);
  return errno == 0 && std::isfinite(value);
}

// How much slower or faster a retry's loop follows the flux.
constexpr double kRetryFactor = 2;

}  // namespace

PllSettings SlowerPll(const PllSettings& base) {
  PllSettings slower = base;
  slower.phaseGain /= kRetryFactor;
  slower.frequencyGain /= kRetryFactor;
  return slower;
}

PllSettings FasterPll(const PllSettings& base) {
  PllSettings faster = base;
  faster.phaseGain *= kRetryFactor;
  faster.frequencyGain *= kRetryFactor;
  return faster;
}

bool ParsePllSettings(const std::string& text, PllSettings& out, std::string& error) {
  PllSettings parsed = out;
  bool given[sizeof kSettings / sizeof kSettings[0]] = {};
  std::size_t at = 0;
  while (true) {
    std::size_t comma = text.find(',', at);
    std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    std::size_t equals = item.find('=');
    std::string name = item.substr(0, equals);
    if (name.empty()) {
      error = "--pll: a setting without a name in \"" + text + "\" (" + kNames + ")";
      return false;
    }
    std::size_t k = 0;
    while (k < std::size(kSettings) && name != kSettings[k].name) ++k;
    if (k == std::size(kSettings)) {
      error = "--pll: unknown setting \"" + name + "\" (" + kNames + ")";
      return false;
    }
    if (given[k]) {
      error = "--pll: setting \"" + name + "\" given twice";
      return false;
    }
    given[k] = true;
    if (equals == std::string::npos) {
      error = "--pll: setting \"" + name + "\" without a value (" + name + "=NUMBER)";
      return false;
    }
    const std::string value = item.substr(equals + 1);
    double number = 0;
    if (!Decimal(value, number)) {
      error = "--pll: " + name + " \"" + value + "\" is not a decimal number";
      return false;
    }
    if (!(number > 0) || number > kSettings[k].most) {
      char most[32];
      std::snprintf(most, sizeof most, "%g", kSettings[k].most);
      error = "--pll: " + name + " " + value + " is out of range (above 0, at most " + most + ")";
      return false;
    }
    parsed.*kSettings[k].field = number;
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  out = parsed;
  return true;
}
