#pragma once
// Use of another computer's library. Not available in this build yet: no
// server is ever paired, attach() only takes note of nothing, and no hook is
// installed.

#include <optional>
#include <string>

namespace quavel {

class Library;

class RemoteLibrary {
public:
    struct Server {
        std::string name;
        std::string host;
        int port = 0;
        // Its address on the local network.
        std::string base() const;
    };

    static RemoteLibrary& shared();

    // Keeps the library for later use; with no paired server nothing else happens.
    void attach(Library* library);
    // The paired computer whose library is in use: none.
    std::optional<Server> server() const { return std::nullopt; }
    // Its address from outside the home: none.
    std::optional<std::string> internetBase() const { return std::nullopt; }
};

}  // namespace quavel
