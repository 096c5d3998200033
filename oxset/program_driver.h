// The driver of OxSet: banner, defaults, command line, the DefinitionFile and
// the DefinitionTable, and the phases in their fixed order.
#pragma once

inline constexpr const char* kDefaultCommandFile = "OX.CMD";

// Banner, defaults, command line, the DefinitionFile and the DefinitionTable.
// Sets every global of the compiler afresh. The arguments are those after
// the program name; they are split again at blanks, as DOS does.
void StartUp(int argumentCount, const char* const* arguments);

// All phases; ends the program with status 0 after a normal run.
[[noreturn]] void RunOxSet(int argumentCount, const char* const* arguments);
