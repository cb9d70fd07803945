#pragma once
// Memory the C library's allocator holds free.

namespace quavel::FreeMemory {

// Gives the pages of every free block in every heap back to the system.
// Small blocks freed among ones that live on (a closed window's widgets
// amid caches and models) otherwise stay resident, and over hours of
// windows opened and closed the heaps creep up. Takes each heap's lock in
// turn, for a few milliseconds in all.
void giveBack();

}  // namespace quavel::FreeMemory
