// OutputCopy: the file that receives every character a sector page shows.
// Opened and closed by the program driver around each disk pass.
#pragma once

#include "common/dos_file.h"

extern ByteFile OutputCopy;
