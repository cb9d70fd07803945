#pragma once
// The number of descriptors the process may hold open.

#include <cstdint>

namespace quavel {

// Raises the soft limit on open descriptors to the hard one, so that a burst
// of connections or files meets the ceiling the system allows rather than the
// lower default. Returns the soft limit in force afterwards. Call once at
// start, before threads open descriptors.
uint64_t raiseOpenFileLimit();

}  // namespace quavel
