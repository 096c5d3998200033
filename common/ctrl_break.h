// Ctrl-C stands in for DOS's Ctrl-Break. Each program sets up its own reaction.
#pragma once

using BreakAction = void (*)();

// Installs handlers for SIGINT (and SIGTERM, SIGHUP) that call `action` and
// then end the process with status 255, printing nothing. The action runs
// inside the signal handler and must do only async-signal-safe work (unlink,
// write, close); it may be null.
void InstallBreakHandler(BreakAction action);

// The exit status of a program ended by Ctrl-Break.
inline constexpr int kBreakExitStatus = 255;
