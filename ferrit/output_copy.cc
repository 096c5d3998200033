#include "ferrit/output_copy.h"

ByteFile OutputCopy;
