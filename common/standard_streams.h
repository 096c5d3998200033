// The standard streams of a console program, set up before anything else is
// opened.
#pragma once

// Opens the null device on each of descriptors 0, 1 and 2 that is closed, so
// that no file the program opens later takes their place and receives its
// console text. Writes to a pipe whose reader is gone fail with EPIPE instead
// of ending the process by SIGPIPE, so they are failed console writes like
// any other. Answers 0, or the DOS error of a failed opening of the null
// device.
int SetUpStandardStreams();
