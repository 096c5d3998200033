#include "common/ctrl_break.h"

#include <unistd.h>

namespace {

// The signals that stand for Ctrl-Break.
constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP};

constexpr int kMaxActions = 8;
BreakAction breakActions[kMaxActions];
volatile sig_atomic_t actionCount = 0;
volatile sig_atomic_t breaking = 0;

void OnBreak(int) {
  // A second signal while the actions run ends the process all the same.
  if (breaking == 0) {
    breaking = 1;
    for (int i = actionCount - 1; i >= 0; --i) breakActions[i]();
  }
  _exit(kBreakExitStatus);
}

void BreakSignalSet(sigset_t& set) {
  sigemptyset(&set);
  for (int signal : kBreakSignals) sigaddset(&set, signal);
}

}  // namespace

void InstallBreakHandler(BreakAction action) {
  if (action != nullptr && actionCount < kMaxActions) {
    breakActions[actionCount] = action;
    actionCount = actionCount + 1;
  }
  struct sigaction handler {};
  handler.sa_handler = OnBreak;
  BreakSignalSet(handler.sa_mask);
  for (int signal : kBreakSignals) sigaction(signal, &handler, nullptr);
}

BreakGuard::BreakGuard() {
  sigset_t blocked;
  BreakSignalSet(blocked);
  sigprocmask(SIG_BLOCK, &blocked, &saved_);
}

BreakGuard::~BreakGuard() {
  sigprocmask(SIG_SETMASK, &saved_, nullptr);
}
