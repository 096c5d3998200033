// Placeholder until the disk part lands: no disk is probed.
#include "ferrit/disk_part.h"

void RunDiskPart() {}

int PrepareDrive(int, char**) { return -1; }
