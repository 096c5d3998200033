// ExitProgram for the in-process fuzzer: the status is kept and control goes
// back to the harness, which then cleans up what the program leaves to exit.
#include "fuzz/fuzz_exit.h"

#include "common/console.h"
#include "common/program_exit.h"

std::jmp_buf fuzzExitJump;
int fuzzExitStatus = -1;

void AddExitHook(ExitHook) {}

void ExitProgram(int status) {
  ConsoleFlush();
  fuzzExitStatus = status;
  std::longjmp(fuzzExitJump, 1);
}
