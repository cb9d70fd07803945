#pragma once
// The network of the end-to-end programs: a veth pair in the program's own
// network namespace, with multicast on and routes for SSDP and mDNS, so every
// datagram stays inside. Header-only.

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/Tools.h"

namespace quavel::test {

inline constexpr const char* kNamespaceAddress = "10.77.0.1";

// Sets the network up once; false (with a test failure) when it cannot be
// made, or when the program does not run in namespaces of its own.
inline bool namespaceNetwork() {
    static const bool ready = [] {
        // Refuse to search or announce anything on a network not our own.
        if (::getpid() != 1) {
            ADD_FAILURE() << "run through ctest: the test needs its own namespaces";
            return false;
        }
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"link", "set", "lo", "up"},
                 {"link", "add", "qv0", "type", "veth", "peer", "name", "qv1"},
                 {"link", "set", "qv1", "up"},
                 {"link", "set", "qv0", "multicast", "on", "up"},
                 {"addr", "add", std::string(kNamespaceAddress) + "/24", "dev", "qv0"},
                 {"route", "add", "224.0.0.0/4", "dev", "qv0"}}) {
            const ToolResult r = runTool("ip", args, 10);
            if (r.exitCode != 0) {
                ADD_FAILURE() << "ip " << args[0] << " " << args[1] << ": " << r.err;
                return false;
            }
        }
        return true;
    }();
    return ready;
}

}  // namespace quavel::test
