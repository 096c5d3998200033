// The one way out of a program: registered exit hooks run (the newest first),
// buffered console output is flushed, and the process ends with the status.
#pragma once

using ExitHook = void (*)();

// Registers a routine to run at every end that goes through ExitProgram
// (normal end, run-time error, a stop the program decides itself).
void AddExitHook(ExitHook hook);

// Runs the exit hooks in reverse order of registration, flushes the console
// and ends the process with `status`. Hooks run at most once per process.
[[noreturn]] void ExitProgram(int status);
