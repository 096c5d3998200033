// Ferrit's entry point (placeholder until the program driver lands).
#include "ferrit/disk_part.h"

int main(int argc, char** argv) {
  int status = PrepareDrive(argc, argv);
  return status < 0 ? 0 : status;
}
