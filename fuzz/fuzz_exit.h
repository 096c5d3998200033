// The harness's end of a run: ExitProgram jumps back here instead of ending
// the process.
#pragma once

#include <csetjmp>

extern std::jmp_buf fuzzExitJump;
extern int fuzzExitStatus;
