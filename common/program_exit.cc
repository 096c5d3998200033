#include "common/program_exit.h"

#include <unistd.h>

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
  if (!exiting) {
    exiting = true;
    while (hookCount > 0) hooks[--hookCount]();
  }
  _exit(status);
}
