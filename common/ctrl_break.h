// Ctrl-C stands in for DOS's Ctrl-Break. Each program sets up its own reaction.
#pragma once

#include <signal.h>

using BreakAction = void (*)();

// Installs handlers for SIGINT (and SIGTERM, SIGHUP) that run the break
// actions, the newest first, and then end the process with status 255,
// printing nothing. Each call adds `action` (null adds none). The actions run
// inside the signal handler and must do only async-signal-safe work (unlink,
// write, close, dup2).
void InstallBreakHandler(BreakAction action);

// The exit status of a program ended by Ctrl-Break.
inline constexpr int kBreakExitStatus = 255;

// Holds the break signals back while it lives, so that a break action sees
// a change either not yet begun or complete; a break that came meanwhile is
// handled when the guard goes.
class BreakGuard {
 public:
  BreakGuard();
  ~BreakGuard();
  BreakGuard(const BreakGuard&) = delete;
  BreakGuard& operator=(const BreakGuard&) = delete;

 private:
  sigset_t saved_;
};
