#include "Platform/Allocator.h"

#include <malloc.h>

namespace quavel::Allocator {

void mapLargeBlocksApart() {
    // A bound set by hand stays put; so does the heaps' trimming bound.
    ::mallopt(M_MMAP_THRESHOLD, 128 << 10);
}

void giveBackFree() { ::malloc_trim(0); }

}  // namespace quavel::Allocator
