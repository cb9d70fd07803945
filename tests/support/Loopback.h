#pragma once
// Client connections to servers of the test program on 127.0.0.1.

#include <cstdint>

namespace quavel::test {

// A TCP connection to 127.0.0.1:port, close-on-exec; -1 when refused.
int connectLoopback(uint16_t port);

}  // namespace quavel::test
