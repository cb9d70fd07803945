/*
 * Provides one shared client that does nothing, built on the first call to unavailable() and kept
 * until the program exits.
 */
#include "Library/RemoteLibraryClient.h"

namespace quavel {

namespace {

class NoRemoteLibrary final : public RemoteLibraryClient {
public:
    std::optional<std::string> storedServerName() const override { return std::nullopt; }
    void refreshNow(bool) override {}
};

}  // namespace

RemoteLibraryClient& RemoteLibraryClient::unavailable() {
    static NoRemoteLibrary client;
    return client;
}

}  // namespace quavel
