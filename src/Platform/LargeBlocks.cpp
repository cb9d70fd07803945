#include "Platform/LargeBlocks.h"

#include <malloc.h>

namespace quavel::LargeBlocks {

void mapApart() {
    // A bound set by hand stays put; so does the heaps' trimming bound.
    ::mallopt(M_MMAP_THRESHOLD, 128 << 10);
}

}  // namespace quavel::LargeBlocks
