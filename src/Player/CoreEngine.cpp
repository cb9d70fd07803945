/*
 * Adapts the player's engine interface to one owned PlaybackCore: transport, queue, volume and
 * meter calls go straight to it, with no other state kept here. Only the cache mode takes another
 * way, to the shared LocalCache.
 */
#include "Player/CoreEngine.h"

#include "Engine/LocalCache.h"
#include "Engine/PlaybackCore.h"

namespace quavel {

CoreEngine::CoreEngine() : core_(std::make_unique<PlaybackCore>()) {}

CoreEngine::CoreEngine(std::unique_ptr<PlaybackCore> core) : core_(std::move(core)) {}

// Defaulted here, where PlaybackCore is a complete type: the header only declares it, and
// unique_ptr needs the full type to delete it.
CoreEngine::~CoreEngine() = default;

void CoreEngine::setQueue(const std::vector<Track>& queue) { core_->setQueue(queue); }
void CoreEngine::send(const CoreCommand& command) { core_->send(command); }
void CoreEngine::setConfig(const CoreConfig& config) { core_->setConfig(config); }
void CoreEngine::chooseDevice(const std::optional<AudioDevice>& device) { core_->chooseDevice(device); }
void CoreEngine::setVolume(float gain, bool bitExact) { core_->setVolume(gain, bitExact); }
CoreStatus CoreEngine::status() const { return core_->status(); }
bool CoreEngine::idle() const { return core_->idle(); }
std::vector<float> CoreEngine::peaks(int channels) { return core_->peaks(channels); }
std::vector<float> CoreEngine::meanSquares(int channels) { return core_->meanSquares(channels); }
void CoreEngine::copyScope(std::vector<float>& into) const { core_->copyScope(into); }
void CoreEngine::setCacheMode(LocalCacheMode mode) { LocalCache::shared().setMode(mode); }
void CoreEngine::shutdown() { core_->shutdown(); }

}  // namespace quavel
