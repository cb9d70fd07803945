/*
 * Works out the session bus address from the environment and a file check; a failing check counts
 * as no bus, because the error_code overload does not throw.
 */
#include "Platform/SessionBus.h"

#include <cstdlib>
#include <filesystem>

namespace quavel::SessionBus {

std::string address() {
    if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return a;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
        const std::string path = std::string(run) + "/bus";
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) return "unix:path=" + path;
    }
    return {};
}

}  // namespace quavel::SessionBus
