/*
 * Calls glibc's malloc_trim, with 0 bytes to be kept spare.
 */
#include "Platform/FreeMemory.h"

#include <malloc.h>

namespace quavel::FreeMemory {

void giveBack() { ::malloc_trim(0); }

}  // namespace quavel::FreeMemory
