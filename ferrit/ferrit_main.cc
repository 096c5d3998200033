// Ferrit's entry point: the drive is named on the command line before the
// screen is taken; then the program runs to its end.
#include "common/program_exit.h"
#include "ferrit/disk_part.h"
#include "ferrit/program_driver.h"

int main(int argc, char** argv) {
  int status = PrepareDrive(argc, argv);
  if (status >= 0) ExitProgram(status);
  RunFerrit();
}
