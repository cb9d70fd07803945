#pragma once
// The user's session D-Bus, found without ever starting one: Qt (through
// libdbus) would otherwise try to launch a bus when none is announced.

#include <string>

namespace quavel::SessionBus {

// DBUS_SESSION_BUS_ADDRESS when set, else $XDG_RUNTIME_DIR/bus when that
// socket exists, else "" (no session bus).
std::string address();

}  // namespace quavel::SessionBus
