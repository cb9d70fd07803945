#pragma once
// An ExternalRenderer for tests: records every call in order and answers
// status() with a status the test sets. Header-only.

#include <string>
#include <variant>
#include <vector>

#include "Records/ExternalRenderer.h"

namespace quavel::test {

class RecordingRenderer : public ExternalRenderer {
public:
    struct SetQueue { std::vector<Track> queue; };
    struct Handle { CoreCommand command; };
    struct SetVolume { double volume; };
    struct Shutdown {};
    using Call = std::variant<SetQueue, Handle, SetVolume, Shutdown>;

    std::vector<Call> calls;
    CoreStatus nextStatus;  // returned by status()
    std::string kind = "Test";

    std::string kindName() const override { return kind; }
    void setQueue(const std::vector<Track>& queue) override { calls.push_back(SetQueue{queue}); }
    void handle(const CoreCommand& command) override { calls.push_back(Handle{command}); }
    void setVolume(double volume) override { calls.push_back(SetVolume{volume}); }
    CoreStatus status() const override { return nextStatus; }
    void shutdown() override { calls.push_back(Shutdown{}); }

    // The commands handled so far, in order.
    std::vector<CoreCommand> commands() const {
        std::vector<CoreCommand> out;
        for (const Call& c : calls)
            if (const auto* h = std::get_if<Handle>(&c)) out.push_back(h->command);
        return out;
    }
};

}  // namespace quavel::test
