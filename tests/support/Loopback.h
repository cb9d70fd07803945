#pragma once
// Client connections to servers of the test program on 127.0.0.1.

#include <cstdint>

namespace quavel::test {

// A TCP connection to 127.0.0.1:port, close-on-exec; -1 when refused.
// `from`: the loopback address it comes from (127.0.0.2 stands for another
// host of the network); nullptr lets the system choose.
int connectLoopback(uint16_t port, const char* from = nullptr);

// A port of 127.0.0.1 that was free a moment ago, as the system hands one
// out; 0 when none could be had.
uint16_t freeLoopbackPort();

// Brings up the loopback interface, which a new network namespace starts with down.
bool bringLoopbackUp();

}  // namespace quavel::test
