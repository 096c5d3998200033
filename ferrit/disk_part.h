// The disk part: format detection followed at once by the sector viewer.
// Called once per disk by the program driver, with KoiTable loaded and
// OutputCopy open; returns when the user declines to read from a new sector.
#pragma once

void RunDiskPart();

// Takes the command line that names the disk in drive B: (an image file or a
// device) before the screen is taken. Answers -1 to go on, or the exit status
// to end with at once (0 after --help, 2 after a clear message on standard
// error). Also starts the capture of standard error for the run.
int PrepareDrive(int argc, char** argv);
