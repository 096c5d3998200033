// OxSet: compiles a key definition file for the Orvex editor into the
// editor's command file.
#include "common/ctrl_break.h"
#include "common/program_exit.h"
#include "oxset/command_file.h"
#include "oxset/program_driver.h"

int main(int argc, char** argv) {
  InstallBreakHandler(DiscardTemporaryFileFromSignal);
  ExitProgram(RunOxSet(argc - 1, argv + 1));
}
