#pragma once
// The AirPlay output: the queue played through the sound server to an
// AirPlay speaker, which the server's RAOP support shows as one of its
// sinks. The files are decoded here and sent as 16-bit 44.1 kHz stereo, as
// AirPlay carries them; DSD and Ogg/Opus files are skipped. The current
// track and the next two playable ones sit in the queue player, which moves
// on by itself; 0.2 s after an item ends the renderer catches up with it.
// One instance for the life of the process, reused after every stop.
//
// Main thread: every operation, event and delayed step.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Network/QueuePlayer.h"
#include "Records/ExternalRenderer.h"

namespace quavel {

class AirPlayRenderer : public ExternalRenderer {
public:
    static constexpr double kEndDelay = 0.2;
    using Later = std::function<void(double seconds, std::function<void()> fn)>;

    // The single instance, made on first use (AirPlay chosen), playing to the
    // sink of the NetworkKeys::airPlaySink setting.
    static std::shared_ptr<AirPlayRenderer> shared();
    // The speaker the single instance plays to from now on, when it was made
    // (one made later reads the setting).
    static void chooseSink(const std::string& sink);
    // At quit, after the event loop: the single instance, when it was made,
    // stops and its player's threads end (QueuePlayer::end).
    static void endAtQuit();
    // `later` runs delayed steps; empty: MainLoop::after.
    explicit AirPlayRenderer(std::unique_ptr<QueuePlayer> player, Later later = {});

    std::string kindName() const override { return "AirPlay"; }
    void setQueue(const std::vector<Track>& queue) override;
    void handle(const CoreCommand& command) override;
    void setVolume(double volume) override;
    CoreStatus status() const override;
    void shutdown() override;

    // The speaker (sink) to play to from now on; empty: the server's default.
    void setSink(const std::string& sink);
    // Files of these extensions (lower case) can be sent.
    static bool playable(const Track& track);
    // Why nothing can be sent now: the sound server shows no AirPlay speaker
    // (or no server answers). None when there is one. Blocks briefly.
    static std::optional<std::string> missingSpeaker();

private:
    void start(int index, double seconds);
    void refillUpcoming();
    std::optional<QueuePlayer::Item> makeItem(int index);
    void itemEnded(QueuePlayer::Item item);
    void itemFailed(QueuePlayer::Item item, const std::optional<std::string>& reason);
    void clearPlayer();
    std::optional<int> currentIndex() const;

    std::unique_ptr<QueuePlayer> player_;
    Later later_;
    std::vector<Track> queue_;
    mutable std::optional<int> index_;  // status() keeps it in step with the player
    std::map<QueuePlayer::Item, int> itemIndex_;
    bool paused_ = false;
    bool endedAll_ = false;
    ErrorSerial errors_{kAirPlayErrorSerialBase};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // delayed steps check it
};

}  // namespace quavel
