#include "common/program_exit.h"

#include <unistd.h>

#include <cstdlib>

#include "common/console.h"

namespace {

constexpr int kMaxHooks = 16;
ExitHook hooks[kMaxHooks];
int hookCount = 0;
bool exiting = false;

}  // namespace

void AddExitHook(ExitHook hook) {
  if (hookCount < kMaxHooks) hooks[hookCount++] = hook;
}

void ExitProgram(int status) {
  // A hook that fails and reports a run-time error comes back here: the
  // remaining hooks are not run twice.
  if (!exiting) {
    exiting = true;
    while (hookCount > 0) hooks[--hookCount]();
  }
  // A failing flush reports its error and comes back here with that code.
  static bool flushing = false;
  if (!flushing) {
    flushing = true;
    ConsoleFlush();
  }
  _exit(status);
}
