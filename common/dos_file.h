// The DOS file layer: text files read line by line and files of 1-byte
// records, with DOS error numbers, the null device "NUL", standard output for
// an empty name, and names that are blind to letter case.
//
// Every routine answers an error code (error_codes.h): 0 for success, else
// the code the run-time error report shows for the failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/bounded_string.h"
#include "common/error_codes.h"
#include "common/write_fully.h"

// Where a DOS file name leads on this host.
enum class DosTarget { kPath, kNullDevice, kStandardOutput };
struct ResolvedName {
  DosTarget target = DosTarget::kPath;
  std::string path;  // the host path, for kPath
};

// Resolves a DOS name: "" is standard output; "NUL" in any letter case, with
// or without an extension, also as the last part of a path, is the null
// device; otherwise each part of the path that does not exist as typed but
// matches exactly one entry of its directory without regard to case is that
// entry. A name that matches nothing keeps its parts as typed.
ResolvedName ResolveDosName(std::string_view name);

// A text file open for reading, read in blocks of this size.
inline constexpr std::size_t kTextBlockSize = 4096;
struct TextFile {
  int fd = -1;
  bool isOpen = false;
  unsigned char buffer[kTextBlockSize];
  std::size_t bufferPos = 0;
  std::size_t bufferEnd = 0;
  bool hostEnd = false;  // the host file has no more bytes
};

// Opens for reading (read-only access).
int OpenTextRead(TextFile& file, std::string_view name);

// True when no character is left or the next one is Ctrl-Z (26). A read
// error counts as the end and is returned through `error` (0 otherwise).
bool TextEof(TextFile& file, int& error);

// Reads one line: it ends at CR, an LF right after the CR belongs to the line
// end, a lone LF is an ordinary character, Ctrl-Z ends the line and the file.
// Only the first 255 characters are kept; the rest of that line is skipped.
int ReadTextLine(TextFile& file, BoundedString<255>& line);

int CloseText(TextFile& file);

// A file of 1-byte records.
struct ByteFile {
  int fd = -1;
  bool isOpen = false;
  bool isStandardOutput = false;  // closing leaves standard output open
  bool isNullDevice = false;
  WriteRoutine write = nullptr;  // null: write(2)
};

// Opens an existing file for reading and writing.
int OpenByteFileExisting(ByteFile& file, std::string_view name);
// Creates the file, or cuts an existing one to length 0; a re-created file
// keeps the name it has on disk (see ResolveDosName).
int CreateByteFile(ByteFile& file, std::string_view name);
// Makes `file` a file of 1-byte records on the descriptor `fd`, opened
// elsewhere for writing; its writes go through `write`. Closing closes `fd`.
void OpenByteFileOnDescriptor(ByteFile& file, int fd, WriteRoutine write);
// The size in bytes.
int ByteFileSize(ByteFile& file, std::uint64_t& size);
// Reads exactly `count` bytes from the current position: fewer is error 100.
int BlockRead(ByteFile& file, void* data, std::size_t count);
// Writes `count` bytes: fewer stored (a full disk) is 101, a file that is not
// open is 103.
int BlockWrite(ByteFile& file, const void* data, std::size_t count);
int CloseByteFile(ByteFile& file);
