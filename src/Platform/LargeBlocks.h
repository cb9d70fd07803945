#pragma once
// Where the C library's allocator keeps large blocks.

namespace quavel::LargeBlocks {

// Blocks of 128 KiB or more (pictures, textures, decoded covers) each get a
// mapping of their own, which goes back to the system as the block is freed.
// Left to itself the allocator raises that bound to the size of each large
// block freed (up to 32 MiB) and from then on carves such blocks out of its
// heaps, where freed pages stay resident among long-lived small blocks and
// are rarely given back: windows opened and closed for hours grew the
// process. Call once at start, before threads allocate.
void mapApart();

}  // namespace quavel::LargeBlocks
