// OxSet: compiles a key definition file for the Orvex editor into the
// editor's command file.
#include "common/ctrl_break.h"
#include "common/file_replacement.h"
#include "common/program_exit.h"
#include "common/standard_streams.h"
#include "oxset/command_modes.h"

int main(int argc, char** argv) {
  if (const int failed = SetUpStandardStreams(); failed != 0) ExitProgram(failed);
  InstallBreakHandler(DiscardReplacementFromSignal);
  ExitProgram(RunOxSetCommand(argc - 1, argv + 1));
}
