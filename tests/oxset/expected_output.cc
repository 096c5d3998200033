/*
 * Builds the texts and bytes that the tests compare with real runs, or feed to them. The constants
 * hold fixed output, while the functions put variable parts together: Number pads the figures for
 * Progress and Version, and ByteString supplies the raw bytes for CommandFileBytes and Tail. The
 * two lengths in a command file differ in byte order, high byte first in the header and low byte
 * first in the tail.
 */
#include "tests/oxset/expected_output.h"

const std::string kBanner =
    "OxSet  Key definition compiler for the Orvex editor  (c) the OrvexTools authors\r\n";
const std::string kUsage = "\r\nUsage: OxSet DefFile[.def] [OxFile[.cmd]]\r\n";

const std::string kDefaultListing =
    "\r\n---- Environment configuration : ----\r\n"
    "InsMode    = TRUE\r\n"
    "MakeBackup = FALSE\r\n"
    "ConfirmChar= #192\r\n"
    "DfltExt    =    \r\n"
    "Margins    =     1   66    5\r\n"
    "Tabs =\r\n"
    "    1    8   16   24   32   40   48   56   64   72   80   88   96  104  112\r\n";

// The length is given because the bytes contain zeros; without it the string would end after the
// first byte.
const std::string kDefaultStored(
    "\xFF\x00\x00\x41\x04\xC0\x20\x20\x20\x00\x07\x0F\x17\x1F\x27\x2F\x37\x3F\x47\x4F\x57\x5F"
    "\x67\x6F\xFF",
    25);

// A value wider than `width` is kept whole: Number(5, 3) is "  5", but Number(1000, 3) is "1000".
std::string Number(long value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), ' ');
  return digits;
}

// Both ends are included, and `first` above `last` gives an empty text.
std::string Progress(const std::string& name, int first, int last) {
  std::string text;
  for (int line = first; line <= last; ++line) text += "\r" + name + "(" + Number(line, 5) + ")   ";
  return text;
}

std::string Version(int major, int minor) {
  return "\r\n\r\nOrvex Ver." + Number(major, 2) + Number(minor, 3);
}

std::string ByteString(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes += static_cast<char>(value);
  return bytes;
}

// 23 is written as the bytes 0 and 23. `keepLength` is taken as given and not checked against the
// size of `editorData`.
std::string CommandFileBytes(int keepLength, const std::string& editorData,
                             const std::string& after, int major, int minor,
                             const std::string& signature) {
  std::string file = ByteString({0x4F, 0x58}) + signature + ByteString({major, minor});
  file += static_cast<char>(keepLength >> 8);
  file += static_cast<char>(keepLength & 0xFF);
  return file + editorData + after;
}

// The length counts the records and the two zero bytes after them, but neither itself nor
// `stored`: five bytes of records give 7, written as 7 and 0.
std::string Tail(const std::string& records, const std::string& stored) {
  std::size_t length = records.size() + 2;
  return ByteString({static_cast<int>(length & 0xFF), static_cast<int>(length >> 8)}) + records +
         ByteString({0, 0}) + stored;
}
