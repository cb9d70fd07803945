#pragma once
// The sound server's search for AirPlay speakers: its RAOP discovery module,
// which shows each speaker it finds as one of its sinks. Quavel loads the
// module when the AirPlay window opens, unless the server has it already, and
// unloads it at quit when Quavel loaded it, so the user's sound server is left
// as it was found. The connection that loaded it is kept for the unload: a
// server that does not answer at quit (stopped, or held by a speaker) finds
// the request waiting when it goes on, after Quavel is gone, where a new
// connection would not even get through. Any thread; each call waits for the
// server a bounded time.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quavel {

namespace pulse {
class PulseOutput;
}

// An AirPlay speaker as the sound server shows it.
struct AirPlaySpeaker {
    std::string sink;  // the server's name for it
    std::string name;  // what people read
    bool operator==(const AirPlaySpeaker&) const = default;
};

class AirPlayDiscovery {
public:
    static constexpr const char* kModule = "module-raop-discover";

    // The process's one search. Never destroyed.
    static AirPlayDiscovery& shared();
    explicit AirPlayDiscovery(std::string module = kModule);
    ~AirPlayDiscovery();

    // Has the server look for speakers. Why it cannot, in the session's
    // language (no server, or it cannot load the module); none when it looks.
    std::optional<std::string> start();
    // Unloads the module when start() loaded it; nothing otherwise.
    void leave();
    // leave() at quit, not waited for here: the quit's last drain of calls
    // under way (BoundedCalls::drainAtQuit) gives it the time it gives them.
    void leaveAtQuit();
    // The server's index of the module this process loaded, if any.
    std::optional<uint32_t> loaded() const;
    // The AirPlay speakers the server shows now, in its order; empty when it
    // shows none or no server answers. Blocks for the server a bounded time.
    static std::vector<AirPlaySpeaker> speakers();

private:
    const std::string module_;
    mutable std::mutex mutex_;
    std::optional<uint32_t> loaded_;  // guarded by mutex_
    std::unique_ptr<pulse::PulseOutput> server_;  // guarded by mutex_: the connection that loaded it
};

}  // namespace quavel
