// The runs that OxSet's options ask for, and the choice between them: the
// compile as it always was (with the editor diagnostics when asked), a check
// that writes nothing (--check), the listing of a command file (--list) and
// the help text (--help).
#pragma once

// A whole run for the arguments after the program name. Answers the exit
// status: that of the compile; for --check 0 when every statement was used,
// 1 when one was skipped, 2 when the definition file cannot be opened; for
// --list 0 for a complete listing, 1 for one with parts only in comments, 2
// when the file cannot be read or is no command file; 2 for options that do
// not go together; a run-time error's code in every mode.
int RunOxSetCommand(int argumentCount, const char* const* arguments);

// --list on the command file `name` (completed with ".cmd"): the listing on
// standard output, a failure on standard error. Answers the exit status.
int RunListing(const char* name);
