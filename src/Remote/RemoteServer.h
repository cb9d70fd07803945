#pragma once
// The phone remote's server. Not available in this build yet: bootstrap()
// loads nothing and never turns a listener on.

namespace quavel {

class RemoteServer {
public:
    static RemoteServer& shared();
    void bootstrap() {}
    // Whether a listener runs: never.
    bool running() const { return false; }
};

}  // namespace quavel
