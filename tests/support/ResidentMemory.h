#pragma once
// What the process holds in memory, as the kernel counts it.

#include <cstddef>

namespace quavel::test {

// Anonymous memory the process holds resident (RssAnon), in bytes.
size_t residentAnonymous();

}  // namespace quavel::test
