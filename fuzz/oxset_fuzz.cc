// Fuzz target: compiles an arbitrary definition file against an arbitrary
// command file in a temporary directory and checks what OxSet leaves behind.
// Then the round trip of the listing: the compiled file listed, and the
// listing compiled into it again, gives it byte for byte; and the arbitrary
// command file, when its listing is complete, comes back the same way.
//
// Input: two bytes (little-endian) giving the length of the command file, the
// command file, then the definition file.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/dos_file.h"
#include "oxset/command_file.h"
#include "oxset/command_listing.h"
#include "oxset/definition_reader.h"
#include "oxset/definition_table.h"
#include "oxset/program_driver.h"

namespace {

std::string workDirectory;

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "broken invariant: %s\n", what);
    std::abort();
  }
}

void WriteWhole(const char* name, const std::uint8_t* data, std::size_t size) {
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Check(fd >= 0, "fixture written");
  Check(write(fd, data, size) == static_cast<ssize_t>(size), "fixture written");
  close(fd);
}

std::string ReadWhole(const char* name) {
  std::string bytes;
  int fd = open(name, O_RDONLY);
  if (fd < 0) return bytes;
  char buffer[8192];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0)
    bytes.append(buffer, static_cast<std::size_t>(got));
  close(fd);
  return bytes;
}

std::vector<std::string> Entries() {
  std::vector<std::string> names;
  DIR* dir = opendir(".");
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

void RemoveWorkDirectory() {
  if (chdir("/") != 0) return;
  std::string command = "rm -rf '" + workDirectory + "'";
  if (std::system(command.c_str()) != 0)
    std::fprintf(stderr, "cannot remove %s\n", workDirectory.c_str());
}

// The records: 1 to 5 keys each, lengths that add up to `used`, no sequence
// equal to or the beginning of another.
void CheckRecords(const unsigned char* table, std::size_t used) {
  struct Record {
    const unsigned char* keys;
    std::size_t count;
  };
  std::vector<Record> records;
  std::size_t offset = 0;
  while (offset < used) {
    std::size_t keys = table[offset];
    Check(keys >= 1 && keys <= kMaxSequenceKeys, "a record has 1 to 5 keys");
    Check(offset + keys + 2 <= used, "a record lies within the table");
    std::size_t body = table[offset + keys + 1];
    records.push_back({table + offset + 1, keys});
    offset += keys + body + 2;
  }
  Check(offset == used, "the record lengths add up");
  for (std::size_t i = 0; i < records.size(); ++i) {
    for (std::size_t j = i + 1; j < records.size(); ++j) {
      std::size_t common = std::min(records[i].count, records[j].count);
      Check(std::memcmp(records[i].keys, records[j].keys, common) != 0, "the table is prefix-free");
    }
  }
}

// What the process end would take after a run: open files and the heap.
void EndRun() {
  if (DefinitionFile.isOpen) CloseText(DefinitionFile);
  if (CommandFile.isOpen) CloseByteFile(CommandFile);
  std::free(DefinitionTable);
  DefinitionTable = nullptr;
  std::free(CommandImage);
  CommandImage = nullptr;
}

// Compiles `listing` into the command file `name`, which holds `file`; the
// file must come out as it was.
void CheckListingCompilesBack(const std::string& listing, const char* name,
                              const std::string& file) {
  WriteWhole("LIST.def", reinterpret_cast<const std::uint8_t*>(listing.data()), listing.size());
  WriteWhole(name, reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
  const char* arguments[] = {"LIST", name};
  Check(RunOxSet(2, arguments) == 0, "the listing compiles");
  EndRun();
  Check(ReadWhole(name) == file, "the listing compiles back into the same file");
  unlink("LIST.def");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/oxset-fuzz-XXXXXX";
  Check(mkdtemp(pattern) != nullptr, "work directory");
  workDirectory = pattern;
  Check(chdir(pattern) == 0, "work directory");
  int none = open("/dev/null", O_WRONLY);
  dup2(none, STDOUT_FILENO);
  close(none);
  std::atexit(RemoveWorkDirectory);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t commandSize = 0;
  if (size >= 2) commandSize = (data[0] | data[1] << 8) % (size - 2 + 1);
  const std::uint8_t* command = data + (size >= 2 ? 2 : size);
  const std::uint8_t* definitions = command + commandSize;
  const std::size_t definitionSize = size - static_cast<std::size_t>(definitions - data);
  WriteWhole("KEYS.def", definitions, definitionSize);
  WriteWhole("OX.CMD", command, commandSize);
  const std::string before(reinterpret_cast<const char*>(command), commandSize);

  // A whole run, its stops included, comes back here; what is left is what
  // the process end would take: open files and the heap.
  const char* arguments[] = {"KEYS"};
  const int status = RunOxSet(1, arguments);
  if (DefinitionFile.isOpen) CloseText(DefinitionFile);
  if (CommandFile.isOpen) CloseByteFile(CommandFile);

  Check(status == 0, "exit status 0");
  Check(DefinitionTable != nullptr, "the table was allocated");
  Check(UsedLength <= kTableRoom, "UsedLength within the table");
  Check(DefinitionTable[UsedLength] == 0, "the table ends in a zero byte");
  CheckRecords(DefinitionTable, UsedLength);

  const std::string after = ReadWhole("OX.CMD");
  const std::vector<std::string> entries = Entries();
  Check(entries.size() == 2, "no temporary file is left");
  if (after != before) {
    // Only a correct command file is changed: kept part + tail.
    Check(commandSize >= kHeaderLength && commandSize <= kMaxImageSize, "header present");
    Check(before.compare(kSignatureOffset, 5, "Orvex") == 0, "signature present");
    std::size_t keep = static_cast<unsigned char>(before[kKeepLengthOffset]) * 256u +
                       static_cast<unsigned char>(before[kKeepLengthOffset + 1]);
    Check(keep <= commandSize, "KeepLength within the file");
    Check(after.size() == keep + UsedLength + 29, "new length is kept part + tail");
    Check(after.compare(0, keep, before, 0, keep) == 0, "the kept part is unchanged");
    const auto* tail = reinterpret_cast<const unsigned char*>(after.data()) + keep;
    Check(tail[0] + tail[1] * 256u == UsedLength + 2u, "the length word");
    Check(std::memcmp(tail + 2, DefinitionTable, UsedLength) == 0, "the records");
    CheckRecords(tail + 2, UsedLength);
    Check(tail[2 + UsedLength] == 0 && tail[3 + UsedLength] == 0, "two zero bytes end the records");
    Check(tail[4 + UsedLength + 24] == 255, "the sixteenth tab stop is stored as 255");
  }

  std::free(DefinitionTable);
  DefinitionTable = nullptr;
  std::free(CommandImage);
  CommandImage = nullptr;

  // Every file that OxSet writes lists completely and compiles back, when
  // it keeps its own header (a KeepLength below 11 gives it away).
  std::string listing;
  if (after != before) {
    const ListingOutcome outcome = ListCommandFile(after, "OX.CMD", listing);
    const std::size_t keep = static_cast<unsigned char>(before[kKeepLengthOffset]) * 256u +
                             static_cast<unsigned char>(before[kKeepLengthOffset + 1]);
    if (keep >= kHeaderLength) {
      Check(outcome == ListingOutcome::Complete, "a compiled file lists completely");
      CheckListingCompilesBack(listing, "OX.CMD", after);
    }
  }
  // Any other file: listed without harm, and when the listing claims to be
  // complete, it is.
  if (ListCommandFile(before, "OLD.CMD", listing) == ListingOutcome::Complete) {
    CheckListingCompilesBack(listing, "OLD.CMD", before);
    unlink("OLD.CMD");
  }
  return 0;
}
