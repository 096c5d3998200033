// Ferrit's command line: the disk for drive B: and the options, read before
// the screen is taken.
#pragma once

#include <string>
#include <string_view>

#include "ferrit/button_pacing.h"
#include "ferrit/charset/charset.h"

struct CommandLine {
  bool help = false;                  // -h, --help: show the usage text and end
  bool version = false;               // --version: show the version and end
  bool haveImage = false;             // an image or device was named
  std::string image;                  // that name
  std::string formatName;             // --format NAME: a raw image's layout, or a libdsk geometry
  std::string exportTo;               // --export OUT: write the disk out whole to OUT
  bool map = false;                   // --map: print the sector map instead of the screen
  bool json = false;                  // --json: the map as JSON
  bool hex = false;                   // --hex: the pages in hex
  bool keyboard = false;              // --keyboard: no mouse reports asked for
  int pageRate = kDefaultRepeatRate;  // --page-rate N: pages a second, button held
  // --charset NAME: the set sector text is in (koi8 unless given); auto:
  // chosen by the letters of the sectors read; list: print the names.
  Charset charset = Charset::kKoi8;
  bool charsetAuto = false;
  bool charsetList = false;
  bool copyUtf8 = false;  // --copy-charset utf-8 (cp866 unless given)
  // --histogram TRACK HEAD: print the histogram of that track's flux.
  bool histogram = false;
  unsigned histogramTrack = 0, histogramHead = 0;
  bool unconfined = false;  // --unconfined: libdsk runs where the worker cannot be confined
  // --pll NAME=VALUE,...: the flux decoder's loop settings, checked (empty:
  // its defaults).
  std::string pll;
};

// The usage text, for --help on standard output and after a mistake on
// standard error.
extern const std::string_view kUsageText;
// The version line, for --version.
extern const std::string_view kVersionText;

// Reads argv[1..] into `line`, stopping at --help, --version and at
// --charset list. False, with the reason in `error`, at the first argument
// that cannot be used.
bool ReadCommandLine(int argc, char** argv, CommandLine& line, std::string& error);
