#pragma once
// A player of a list of files, one after the other, to one sound output:
// the first item is the current one; when it has been heard to its end the
// player says so and moves on to the next by itself. The AirPlay renderer
// plays through it. Tests put a scripted one in its place.
//
// Main thread: every call and every event.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quavel {

class QueuePlayer {
public:
    using Item = uint64_t;
    struct Events {
        // The item has been heard to its end; it is still in items() while
        // this runs and leaves right after.
        std::function<void(Item)> ended;
        // The item cannot be played (the reason, when known); it leaves right after.
        std::function<void(Item, std::optional<std::string> reason)> failed;
    };

    virtual ~QueuePlayer() = default;
    virtual void setEvents(Events events) = 0;
    // Why nothing can be played now (no sound server); none when it can.
    virtual std::optional<std::string> unavailable() = 0;

    // Adds a file after the last item.
    virtual Item append(const std::string& path) = 0;
    virtual std::vector<Item> items() const = 0;
    virtual void remove(Item item) = 0;
    virtual void removeAll() = 0;

    // Plays (true) or pauses (false) the current item and those after it.
    virtual void setPlaying(bool playing) = 0;
    // Moves within the current item.
    virtual void seek(double seconds) = 0;
    // Seconds heard of the current item; 0 when there is none.
    virtual double currentTime() const = 0;
    // Playing is asked for, but the current item is not heard yet.
    virtual bool waitingToPlay() const = 0;
    // Linear, 0 … 1.
    virtual void setVolume(double volume) = 0;
    // The sound server's sink to play to; empty: its default.
    virtual void setSink(const std::string& sink) = 0;
    // At quit: nothing more is played, and the player's own threads end
    // before main returns. Calls after it change what it holds, silently.
    virtual void end() = 0;

    // Over libpulse, decoding with FFmpeg.
    static std::unique_ptr<QueuePlayer> pulse(const std::string& sink);
};

}  // namespace quavel
