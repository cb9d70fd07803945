// Moving playback between the local engine and an external renderer so that
// the queue, the current track, the position and the pause carry over.

#include <utility>

#include "Network/AirPlayRenderer.h"
#include "Player/OutputRoute.h"
#include "Player/PlayQueue.h"
#include "Records/Loc.h"

namespace quavel {

std::shared_ptr<ExternalRenderer> OutputRoute::airPlay() {
    if (!airPlay_) airPlay_ = AirPlayRenderer::shared();
    return airPlay_;
}

// The AirPlay renderer is made only when AirPlay is chosen: a route that never
// chose it does not start its player's thread.
bool OutputRoute::onAirPlay() const { return renderer_ && renderer_ == airPlay_; }

void OutputRoute::setRenderer(std::shared_ptr<ExternalRenderer> renderer, std::optional<NetworkDevice> device) {
    renderer_ = std::move(renderer);
    networkDevice_ = renderer_ ? std::move(device) : std::nullopt;
    host_.wake();
    host_.routeChanged();
}

std::optional<CoreStatus> OutputRoute::handOff() {
    if (!renderer_) return std::nullopt;
    const CoreStatus st = renderer_->status();
    queue_.outputStopped();
    // The AirPlay renderer lives on for the next switch; the others belong to one connection.
    if (renderer_ == airPlay_)
        renderer_->handle(CoreCommand::stop());
    else
        renderer_->shutdown();
    renderer_.reset();
    networkDevice_.reset();
    return st;
}

// A renderer has a volume of its own (a Cast or UPnP device's is adopted as
// it connects); the local output keeps the one it had, so that coming back
// from a device left loud never plays the local output louder than before.
void OutputRoute::holdLocalVolume() {
    if (!localVolume_) localVolume_ = host_.volume();
}

void OutputRoute::restoreLocalVolume() {
    if (localVolume_) host_.setVolume(*std::exchange(localVolume_, std::nullopt));
}

void OutputRoute::takeOver(std::shared_ptr<ExternalRenderer> renderer, std::optional<CoreStatus> prior) {
    holdLocalVolume();
    const CoreStatus st = prior ? *prior : engine_.status();
    queue_.outputStopped();
    engine_.send(CoreCommand::stop());
    renderer->setQueue(queue_.tracks());
    renderer_ = std::move(renderer);
    host_.wake();
    host_.applyVolume();
    if (st.index && st.playing) {
        renderer_->handle(CoreCommand::play(*st.index, st.position));
        if (st.paused) renderer_->handle(CoreCommand::pause(true));
    }
    host_.routeChanged();
}

// Any new choice of output outdates a connection still under way: it is shut
// down when its connect returns, and the status it was to resume from passes
// to the new choice (the renderer before it has already been detached).
std::optional<CoreStatus> OutputRoute::supersedeConnection() {
    ++connectGeneration_;
    // What the outdated connection still waits for is dropped now, so that a
    // device that does not answer holds up none of its later requests.
    if (auto outdated = std::exchange(connectingRenderer_, nullptr)) outdated->abandon();
    if (!connectingNetwork_) return std::nullopt;
    connectingNetwork_ = false;
    connectingID_.clear();
    return std::exchange(connectingPrior_, std::nullopt);
}

void OutputRoute::startNetwork(const NetworkDevice& device) {
    if (networkDevice_ && networkDevice_->id == device.id) return;
    if (connectingNetwork_ && connectingID_ == device.id) return;
    const std::optional<CoreStatus> carried = supersedeConnection();
    std::optional<CoreStatus> prior = handOff();
    if (!prior) prior = carried;

    auto renderer = makeNetworkRenderer_ ? makeNetworkRenderer_(device) : NetworkRenderer::make(device);
    if (!renderer) {
        restoreLocalVolume();
        host_.report(Loc::translate("No se pudo usar %@.", {device.name}));
        return;
    }
    connectingNetwork_ = true;
    connectingID_ = device.id;
    connectingPrior_ = prior;
    connectingRenderer_ = renderer;
    host_.routeChanged();
    std::weak_ptr<bool> alive = alive_;
    renderer->connect([this, alive, renderer, device, generation = connectGeneration_](bool connected) {
        if (alive.lock())
            networkConnected(generation, renderer, device, connected);
        else
            renderer->shutdown();
    });
}

void OutputRoute::networkConnected(uint64_t generation, const std::shared_ptr<NetworkRenderer>& renderer,
                                   const NetworkDevice& device, bool connected) {
    if (generation != connectGeneration_) {
        renderer->shutdown();
        return;
    }
    connectingNetwork_ = false;
    connectingID_.clear();
    connectingRenderer_.reset();
    std::optional<CoreStatus> prior = std::exchange(connectingPrior_, std::nullopt);
    if (!connected) {
        // Installing a renderer without a session would silence the music that
        // still plays here: keep local playback and say why, once.
        const std::optional<std::string> reason = renderer->status().error;
        renderer->shutdown();
        restoreLocalVolume();
        host_.report(reason ? *reason : Loc::translate("No se pudo usar %@.", {device.name}));
        return;
    }
    holdLocalVolume();
    if (const auto volume = renderer->initialVolume()) host_.setVolume(*volume);
    networkDevice_ = device;
    takeOver(renderer, std::move(prior));
}

void OutputRoute::startAirPlay() {
    if (const std::optional<std::string> why = airPlayUnavailable_ ? airPlayUnavailable_() : std::nullopt) {
        // Nothing to send to: the music goes on where it plays now.
        host_.report(*why);
        return;
    }
    const std::optional<CoreStatus> carried = supersedeConnection();
    std::optional<CoreStatus> prior = handOff();
    if (!prior) prior = carried;
    takeOver(airPlay(), std::move(prior));
}

void OutputRoute::stopAirPlay() {
    if (!renderer_ && !connectingNetwork_) {
        supersedeConnection();
        return;
    }
    const std::optional<CoreStatus> st = detachExternal();
    restoreLocalVolume();
    host_.applyVolume();
    resumeLocally(st);
}

// Ends external output, a connection under way included; the status that
// local playback goes on from.
std::optional<CoreStatus> OutputRoute::detachExternal() {
    std::optional<CoreStatus> st = supersedeConnection();
    if (auto detached = handOff()) st = detached;
    return st;
}

void OutputRoute::resumeLocally(const std::optional<CoreStatus>& st) {
    host_.wake();
    const size_t length = queue_.tracks().size();
    if (st && st->index && st->playing && *st->index >= 0 && size_t(*st->index) < length) {
        engine_.send(CoreCommand::play(*st->index, st->position));
        if (st->paused) engine_.send(CoreCommand::pause(true));
    }
    host_.routeChanged();
}

void OutputRoute::shutdown() {
    if (networkDevice_ && renderer_) {
        renderer_->shutdown();
        // The event loop is over: the device hears its STOP only if we wait for it.
        NetworkRenderer::finishClosing();
    }
    // A connection still under way is dropped, and shut down when it returns.
    ++connectGeneration_;
    if (auto outdated = std::exchange(connectingRenderer_, nullptr)) outdated->abandon();
}

}  // namespace quavel
