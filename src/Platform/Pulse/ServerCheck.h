#pragma once
// Whether a sound server answers, asked on a connection of our own before a
// library connects to it: a library's connection to a server that stopped
// answering waits inside the library, half a minute, where no quit can end
// it; ours waits where a stop ends it at once.

#include <string>

#include "Platform/BoundedCalls.h"

namespace quavel::pulse {

// Connects to `server` (a socket's path; empty: the one libpulse finds) as a
// call of `calls`, the server's, waited for at most `seconds`: finished when
// the server answered, or refused at once (a server that is not there: the
// library says so itself). Given up when it did not answer in time (or the
// wait was cancelled): the connection then goes on waiting for the server on
// the call's thread, so the server is known not to answer until it does, and
// the quit's drain ends that wait (BoundedCalls' stop). Refused as calls are.
BoundedCalls::Outcome checkServer(const std::string& server, BoundedCalls& calls, double seconds);

// Shuts down every connection of this process to the sound server at
// `server` (a socket's path; empty: none), so that whatever waits on one
// sees the server gone at once: the stop of an open made inside a client
// library (a server that stops between our check and the open holds that
// open half a minute), which the quit's drain runs.
void endConnections(const std::string& server);

}  // namespace quavel::pulse
