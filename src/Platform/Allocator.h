#pragma once
// What the C library's allocator keeps, and when it gives memory back.

namespace quavel::Allocator {

// Blocks of 128 KiB or more (pictures, textures, decoded covers) each get a
// mapping of their own, which goes back to the system as the block is freed.
// Left to itself the allocator raises that bound to the size of each large
// block freed (up to 32 MiB) and from then on carves such blocks out of its
// heaps, where freed pages stay resident among long-lived small blocks and
// are rarely given back: windows opened and closed for hours grew the
// process. Call once at start, before threads allocate.
void mapLargeBlocksApart();

// Gives the pages of every free block in every heap back to the system.
// Small blocks freed among ones that live on (a closed window's widgets
// amid caches and models) otherwise stay resident, and over hours of
// windows opened and closed the heaps creep up. Takes each heap's lock in
// turn, for a few milliseconds in all.
void giveBackFree();

}  // namespace quavel::Allocator
