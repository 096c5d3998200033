#include "common/ctrl_break.h"

#include <signal.h>
#include <unistd.h>

namespace {

volatile BreakAction breakAction = nullptr;

void OnBreak(int) {
  BreakAction action = breakAction;
  if (action != nullptr) action();
  _exit(kBreakExitStatus);
}

}  // namespace

void InstallBreakHandler(BreakAction action) {
  breakAction = action;
  struct sigaction handler {};
  handler.sa_handler = OnBreak;
  sigemptyset(&handler.sa_mask);
  sigaction(SIGINT, &handler, nullptr);
  sigaction(SIGTERM, &handler, nullptr);
  sigaction(SIGHUP, &handler, nullptr);
}
