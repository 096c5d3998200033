// What whole runs of OxSet print and write, built from their parts: the
// banner, progress texts, the version line, the settings listing, command
// files of our own making and the configuration tail.
#pragma once

#include <initializer_list>
#include <string>

extern const std::string kBanner;
extern const std::string kUsage;
// The listing of the default settings, and their 25 stored bytes.
extern const std::string kDefaultListing;
extern const std::string kDefaultStored;

// `value` right-aligned in `width` columns.
std::string Number(long value, int width);
// The progress texts of lines `first` to `last` of the file `name`.
std::string Progress(const std::string& name, int first, int last);
// The line end, empty line and version line before the listing.
std::string Version(int major, int minor);
// Bytes from a list of numbers.
std::string ByteString(std::initializer_list<int> values);

// A command file of our own making: two bytes, the signature, the version,
// KeepLength (big-endian), the editor's data, and whatever follows.
std::string CommandFileBytes(int keepLength, const std::string& editorData = "EDITOR-DATA!",
                             const std::string& after = "", int major = 1, int minor = 5,
                             const std::string& signature = "Orvex");
// The configuration tail for `records` and a stored EnvironmentBlock.
std::string Tail(const std::string& records, const std::string& stored = kDefaultStored);
