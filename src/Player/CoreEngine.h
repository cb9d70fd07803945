#pragma once
// The program's playback engine behind the player's engine interface: the
// local PlaybackCore, and the local copy cache for the cache mode.

#include <memory>

#include "Player/PlaybackEngine.h"

namespace quavel {

class PlaybackCore;

class CoreEngine : public PlaybackEngine {
public:
    // Creates the engine, which starts its decode thread.
    CoreEngine();
    explicit CoreEngine(std::unique_ptr<PlaybackCore> core);
    ~CoreEngine() override;

    // The engine itself, for the meters and the scope.
    PlaybackCore& core() { return *core_; }

    void setQueue(const std::vector<Track>& queue) override;
    void send(const CoreCommand& command) override;
    void setConfig(const CoreConfig& config) override;
    void chooseDevice(const std::optional<AudioDevice>& device) override;
    void setVolume(float gain, bool bitExact) override;
    CoreStatus status() const override;
    bool idle() const override;
    std::vector<float> peaks(int channels) override;
    std::vector<float> meanSquares(int channels) override;
    void copyScope(std::vector<float>& into) const override;
    void setCacheMode(LocalCacheMode mode) override;
    void shutdown() override;

private:
    std::unique_ptr<PlaybackCore> core_;
};

}  // namespace quavel
