#pragma once
// What the library model asks of the remote library client. The client lives
// in a layer above the library and hands itself to the model when it is
// made; until then the model uses unavailable(), which remembers no server
// and starts no synchronisation.

#include <optional>
#include <string>

namespace quavel {

class RemoteLibraryClient {
public:
    virtual ~RemoteLibraryClient() = default;
    // The name of the computer remembered from an earlier pairing; nothing
    // when none is paired. Called while the library model is being made.
    virtual std::optional<std::string> storedServerName() const = 0;
    // Starts one synchronisation pass (fetching the track list even when
    // unchanged if `tracks`); returns at once. Main thread.
    virtual void refreshNow(bool tracks) = 0;

    static RemoteLibraryClient& unavailable();
};

}  // namespace quavel
