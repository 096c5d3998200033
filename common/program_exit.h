// The one way out of a program: registered exit hooks run (the newest first)
// and the process ends with the status. The console is not flushed here: a
// program that writes to it flushes first (RunTimeError does).
#pragma once

using ExitHook = void (*)();

// Registers a routine to run at every end that goes through ExitProgram.
void AddExitHook(ExitHook hook);

// Runs the exit hooks in reverse order of registration and ends the process
// with `status`. Hooks run at most once per process: a hook that ends the
// program itself (a run-time error) comes back here and the rest are skipped.
[[noreturn]] void ExitProgram(int status);
