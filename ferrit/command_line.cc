#include "ferrit/command_line.h"

#include <charconv>

#include "ferrit/disk_export.h"
#include "ferrit/drives/flux/pll_settings.h"
#include "ferrit/worker/worker_protocol.h"

namespace {

enum class Option {
  kHelp,
  kVersion,
  kFormat,
  kMap,
  kJson,
  kHex,
  kKeyboard,
  kPageRate,
  kCharset,
  kCopyCharset,
  kExport,
  kHistogram,
  kPll,
  kUnconfined
};

// One row per option. An option with a value takes the next argument, or
// what follows "=" in the same one, and `missing` is the reason given when
// there is none.
struct OptionEntry {
  std::string_view name;
  Option option;
  bool takesValue;
  std::string_view missing;
};
constexpr OptionEntry kOptions[] = {
    {"--help", Option::kHelp, false, ""},
    {"-h", Option::kHelp, false, ""},
    {"--version", Option::kVersion, false, ""},
    {"--format", Option::kFormat, true, "--format needs a format name"},
    {"--map", Option::kMap, false, ""},
    {"--json", Option::kJson, false, ""},
    {"--hex", Option::kHex, false, ""},
    {"--keyboard", Option::kKeyboard, false, ""},
    {"--page-rate", Option::kPageRate, true, "--page-rate needs a number of pages a second"},
    {"--charset", Option::kCharset, true, "--charset needs a character set (--charset list)"},
    {"--copy-charset", Option::kCopyCharset, true, "--copy-charset needs cp866 or utf-8"},
    {"--export", Option::kExport, true, "--export needs a file name"},
    {"--histogram", Option::kHistogram, true, "--histogram needs a track and a head"},
    {"--pll", Option::kPll, true, "--pll needs settings, NAME=VALUE,..."},
    {"--unconfined", Option::kUnconfined, false, ""},
};

// A track or head number of --histogram: 0 to `highest`.
bool ReadNumber(std::string_view text, unsigned highest, unsigned& out) {
  unsigned value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc{} || end != text.data() + text.size() || value > highest) return false;
  out = value;
  return true;
}

const OptionEntry* FindOption(std::string_view name) {
  for (const OptionEntry& entry : kOptions)
    if (entry.name == name) return &entry;
  return nullptr;
}

bool ReadPageRate(std::string_view value, int& rate, std::string& error) {
  int number = 0;
  auto [end, result] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (result != std::errc() || end != value.data() + value.size() || number < 1 ||
      number > kHighestRepeatRate) {
    error = "--page-rate takes a whole number of pages a second from 1 to " +
            std::to_string(kHighestRepeatRate) + ", not '" + std::string(value) + "'";
    return false;
  }
  rate = number;
  return true;
}

}  // namespace

const std::string_view kVersionText = "ferrit 1.1\n";

const std::string_view kUsageText =
    "Usage: ferrit [--format NAME] [IMAGE] [--hex] [--keyboard] [--page-rate N]\n"
    "              [--charset SET] [--copy-charset CODE] [--pll SETTINGS]\n"
    "              [--unconfined]\n"
    "       ferrit --map [--json] [--charset auto] [--format NAME] [--pll SETTINGS]\n"
    "              [--unconfined] IMAGE\n"
    "       ferrit --export OUT [--format NAME] [--pll SETTINGS] IMAGE\n"
    "       ferrit --histogram TRACK HEAD [--json] IMAGE\n"
    "       ferrit --charset list\n"
    "       ferrit --help | --version\n"
    "Shows the sectors of a floppy disk of non-standard format in drive B:.\n"
    "It needs a terminal of at least 80 x 25 cells, and a mouse or the keys:\n"
    "the arrows move the pointer, Enter or Space is the left button, Esc the\n"
    "right one; H at a page switches between text and hex.\n"
    "  IMAGE          the disk in drive B: an ImageDisk (.IMD) or raw image\n"
    "                 (.img), an image file of any other type libdsk knows\n"
    "                 (.DSK, .TD0, ...), an SCP flux or HFE bitstream image,\n"
    "                 a KryoFlux stream set, or a device: a\n"
    "                 floppy drive such as /dev/fd1, a USB floppy drive or any\n"
    "                 other block device; without one, the host's second floppy\n"
    "                 drive, or an empty drive where there is none\n"
    "  --format NAME  the layout of a raw image: a known layout (e.g. mkdos800,\n"
    "                 cpm800, trdos640, ibm3740, pc720) or a libdsk geometry\n"
    "                 (e.g. pcw720, ibm1440); with --export, the raw file's\n"
    "                 layout\n"
    "  --hex          show the pages in hex: the offset, 16 bytes and their\n"
    "                 characters a line; the copy gets the lines\n"
    "  --keyboard     ask the terminal for no mouse reports: the keys serve\n"
    "  --page-rate N  pages a second while the left button is held (1 to 100,\n"
    "                 default 10; paging on starts after 0.4 s)\n"
    "  --map          print the sector map to standard output instead of\n"
    "                 showing the screen: the detection's findings, then each\n"
    "                 track's sector headers as recorded\n"
    "  --json         with --map: the map as one JSON document; with\n"
    "                 --histogram: the counts\n"
    "  --charset SET  the character set of the sectors' text: koi8 (the\n"
    "                 default), koi8-r, koi8-u, koi7, koi7-so-si, cp866,\n"
    "                 cp1125, cp1251, iso-8859-5, mik; auto: chosen by the\n"
    "                 letters of the sectors read (with --map: named in the\n"
    "                 map); list: print the sets\n"
    "  --copy-charset CODE\n"
    "                 what the output copy receives: cp866, the screen's\n"
    "                 bytes (the default), or utf-8, the same as UTF-8 text\n"
    "  --export OUT   write the disk out whole instead of showing the screen:\n"
    "                 OUT.imd every track as recorded, OUT.img or OUT.raw the\n"
    "                 sectors of the layout, unreadable ones listed in\n"
    "                 OUT.bad.json\n"
    "  --histogram TRACK HEAD\n"
    "                 print the histogram of that track's flux intervals (SCP,\n"
    "                 KryoFlux stream set, HFE) with the peaks found and\n"
    "                 their spread, instead of showing the screen\n"
    "  --pll SETTINGS the flux decoder's loop, for a flux or bitstream image\n"
    "                 that no default fits: NAME=VALUE,... of phase (the share\n"
    "                 of each transition's error taken into the phase, default\n"
    "                 0.0625), frequency (the share taken into the frequency,\n"
    "                 0.0004) and range (how far the rate may stray from the\n"
    "                 one found, 0.12)\n"
    "  --unconfined   let libdsk read the disk where this system cannot\n"
    "                 confine the disk worker (no seccomp)\n"
    "  -h, --help     show this text\n"
    "  --version      show the version\n";

bool ReadCommandLine(int argc, char** argv, CommandLine& line, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    // "--format=NAME" is "--format NAME".
    std::string_view name = argument;
    std::size_t equals = argument.rfind("--", 0) == 0 ? argument.find('=') : std::string_view::npos;
    if (equals != std::string_view::npos) name = argument.substr(0, equals);
    if (const OptionEntry* entry = FindOption(name)) {
      std::string_view value;
      if (equals != std::string_view::npos) {
        if (!entry->takesValue) {
          error = std::string(name) + " takes no value";
          return false;
        }
        value = argument.substr(equals + 1);
        if (value.empty()) {
          error = entry->missing;
          return false;
        }
      } else if (entry->takesValue) {
        if (i + 1 >= argc) {
          error = entry->missing;
          return false;
        }
        value = argv[++i];
      }
      switch (entry->option) {
        case Option::kHelp:
          line.help = true;
          return true;
        case Option::kVersion:
          line.version = true;
          return true;
        case Option::kFormat:
          line.formatName = value;
          break;
        case Option::kMap:
          line.map = true;
          break;
        case Option::kJson:
          line.json = true;
          break;
        case Option::kHex:
          line.hex = true;
          break;
        case Option::kKeyboard:
          line.keyboard = true;
          break;
        case Option::kPageRate:
          if (!ReadPageRate(value, line.pageRate, error)) return false;
          break;
        case Option::kCharset:
          if (value == "list") {
            line.charsetList = true;
            return true;
          }
          line.charsetAuto = value == "auto";
          if (!line.charsetAuto && !FindCharset(value, line.charset)) {
            error = "unknown character set " + std::string(value) + " (--charset list names them)";
            return false;
          }
          break;
        case Option::kCopyCharset:
          if (value != "cp866" && value != "utf-8") {
            error = "--copy-charset is cp866 or utf-8, not " + std::string(value);
            return false;
          }
          line.copyUtf8 = value == "utf-8";
          break;
        case Option::kExport:
          line.exportTo = value;
          break;
        case Option::kHistogram:
          if (i + 1 >= argc || !ReadNumber(value, 255, line.histogramTrack) ||
              !ReadNumber(argv[++i], 1, line.histogramHead)) {
            error = "--histogram needs a track (0 to 255) and a head (0 or 1)";
            return false;
          }
          line.histogram = true;
          break;
        case Option::kPll: {
          PllSettings settings;
          if (value.size() >= kWorkerPllBytes) {
            error = "--pll takes at most " + std::to_string(kWorkerPllBytes - 1) + " characters";
            return false;
          }
          if (!ParsePllSettings(std::string(value), settings, error)) return false;
          line.pll = value;
          break;
        }
        case Option::kUnconfined:
          line.unconfined = true;
          break;
      }
      continue;
    }
    // A lone "-" names a file.
    if (argument.size() > 1 && argument[0] == '-') {
      error = "unknown option " + std::string(argument);
      return false;
    }
    if (line.haveImage) {
      error = "only one disk image can be in the drive";
      return false;
    }
    line.image = argument;
    line.haveImage = true;
  }
  if (!line.haveImage && !line.formatName.empty()) {
    error = "--format needs an image";
    return false;
  }
  if (line.map && !line.haveImage) {
    error = "--map needs an image";
    return false;
  }
  if (!line.pll.empty() && !line.haveImage) {
    error = "--pll needs an image";
    return false;
  }
  if (!line.exportTo.empty() && !line.haveImage) {
    error = "--export needs an image";
    return false;
  }
  if (!line.exportTo.empty() && line.map) {
    error = "--export and --map go apart";
    return false;
  }
  if (!line.exportTo.empty() && !ExportableName(line.exportTo)) {
    error = "--export writes a file ending in .imd, .img or .raw";
    return false;
  }
  if (line.histogram && (!line.haveImage || line.map || !line.exportTo.empty() ||
                         !line.formatName.empty() || !line.pll.empty())) {
    error = "--histogram needs a flux or bitstream image and goes alone";
    return false;
  }
  if (line.json && !line.map && !line.histogram) {
    error = "--json goes with --map or --histogram";
    return false;
  }
  // The map shows no sector's text: it takes only auto, to name the set.
  if (line.map && line.charset != Charset::kKoi8) {
    error = "--map takes --charset auto only";
    return false;
  }
  if (line.map && line.copyUtf8) {
    error = "--copy-charset goes with the screen, not --map";
    return false;
  }
  return true;
}
