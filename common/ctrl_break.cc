#include "common/ctrl_break.h"

#include <signal.h>
#include <unistd.h>

namespace {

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

}  // namespace

void InstallBreakHandler(BreakAction action) {
  if (action != nullptr && actionCount < kMaxActions) {
    breakActions[actionCount] = action;
    actionCount = actionCount + 1;
  }
  struct sigaction handler {};
  handler.sa_handler = OnBreak;
  sigemptyset(&handler.sa_mask);
  sigaddset(&handler.sa_mask, SIGINT);
  sigaddset(&handler.sa_mask, SIGTERM);
  sigaddset(&handler.sa_mask, SIGHUP);
  sigaction(SIGINT, &handler, nullptr);
  sigaction(SIGTERM, &handler, nullptr);
  sigaction(SIGHUP, &handler, nullptr);
}
