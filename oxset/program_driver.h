// The driver of OxSet: banner, defaults, command line, the DefinitionFile and
// the DefinitionTable, and the phases in their fixed order.
#pragma once

inline constexpr const char* kDefaultCommandFile = "OX.CMD";

// Banner, defaults, command line, the DefinitionFile and the DefinitionTable.
// Sets every global of the compiler afresh. The arguments are those after
// the program name; they are split again at blanks, as DOS does. Answers
// false when the run stops here (usage line, no DefinitionFile, no memory).
bool StartUp(int argumentCount, const char* const* arguments);

// A whole run: all phases up to the first that stops, the temporary file of
// a stopped run removed and the console flushed. Answers the exit status: 0,
// or the code of the run-time error report. Files left open at a stop are
// for the process end to close.
int RunOxSet(int argumentCount, const char* const* arguments);
