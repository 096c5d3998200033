// The driver of OxSet: banner, command line, the openings with default
// extensions, the DefinitionTable, and the phases in their fixed order.
#pragma once

#include <cstdint>

#include "common/bounded_string.h"
#include "common/dos_file.h"

extern BoundedString<255> DefFileName;
extern BoundedString<255> CmdFileName;
// Left by a failed OpenTextFile or OpenByteFile.
extern BoundedString<255> ErrorText;

extern TextFile DefinitionFile;
extern ByteFile CommandFile;

// 4097 zeroed bytes from the heap; records in the first UsedLength.
extern unsigned char* DefinitionTable;
extern std::uint16_t UsedLength;

inline constexpr const char* kDefaultCommandFile = "OX.CMD";

// Appends '.' and `extension` when `name` holds no '.' anywhere.
void CompleteFileName(BoundedString<255>& name, const BoundedString<6>& extension);
// Completes the name and opens the text file for reading; on failure sets
// ErrorText and answers false.
bool OpenTextFile(TextFile& file, BoundedString<255>& name, const BoundedString<6>& extension);
// Mode 'R' opens an existing file for reading and writing, 'W' creates it
// (either case); answers as OpenTextFile.
bool OpenByteFile(ByteFile& file, BoundedString<255>& name, const BoundedString<6>& extension,
                  char mode);
// "Not Enought memory to load file(s)" and a line end; ends with status 0.
[[noreturn]] void NoMemory();
// Ends the console line, writes ErrorText on a line of its own and ends the
// program with status 0: the stop for a file that cannot be opened.
[[noreturn]] void StopWithErrorText();

// Banner, defaults, command line, the DefinitionFile and the DefinitionTable.
// Sets every global of the compiler afresh. The arguments are those after
// the program name; they are split again at blanks, as DOS does.
void StartUp(int argumentCount, const char* const* arguments);

// All phases; ends the program with status 0 after a normal run.
[[noreturn]] void RunOxSet(int argumentCount, const char* const* arguments);
