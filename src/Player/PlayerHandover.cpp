// Moving playback between the local engine and an external renderer so that
// the queue, the current track, the position and the pause carry over.

#include <QPointer>

#include <utility>

#include "Network/AirPlayRenderer.h"
#include "Player/Player.h"
#include "Records/Loc.h"

namespace quavel {

std::shared_ptr<ExternalRenderer> Player::airPlay() {
    if (!parts_.airPlay) parts_.airPlay = AirPlayRenderer::shared();
    return parts_.airPlay;
}

bool Player::onAirPlay() const {
    if (!renderer_) return false;
    return parts_.airPlay ? renderer_ == parts_.airPlay : renderer_ == AirPlayRenderer::shared();
}

std::optional<CoreStatus> Player::handOff() {
    if (!renderer_) return std::nullopt;
    const CoreStatus st = renderer_->status();
    playQueue_.outputStopped();
    // The AirPlay renderer lives on for the next switch; the others belong to one connection.
    if (renderer_ == airPlay())
        renderer_->handle(CoreCommand::stop());
    else
        renderer_->shutdown();
    renderer_.reset();
    networkDevice_.reset();
    return st;
}

void Player::takeOver(std::shared_ptr<ExternalRenderer> renderer, std::optional<CoreStatus> prior) {
    const CoreStatus st = prior ? *prior : engine_->status();
    playQueue_.outputStopped();
    engine_->send(CoreCommand::stop());
    renderer->setQueue(playQueue_.tracks());
    renderer_ = std::move(renderer);
    wakeTick();
    applyVolume();
    if (st.index && st.playing) {
        renderer_->handle(CoreCommand::play(*st.index, st.position));
        if (st.paused) renderer_->handle(CoreCommand::pause(true));
    }
    emit changed();
}

// Any new choice of output outdates a connection still under way: it is shut
// down when its connect returns, and the status it was to resume from passes
// to the new choice (the renderer before it has already been detached).
std::optional<CoreStatus> Player::supersedeConnection() {
    ++connectGeneration_;
    if (!connectingNetwork_) return std::nullopt;
    connectingNetwork_ = false;
    connectingID_.clear();
    return std::exchange(connectingPrior_, std::nullopt);
}

void Player::startNetwork(const NetworkDevice& device) {
    if (networkDevice_ && networkDevice_->id == device.id) return;
    if (connectingNetwork_ && connectingID_ == device.id) return;
    const std::optional<CoreStatus> carried = supersedeConnection();
    std::optional<CoreStatus> prior = handOff();
    if (!prior) prior = carried;

    auto renderer = parts_.makeNetworkRenderer ? parts_.makeNetworkRenderer(device) : NetworkRenderer::make(device);
    if (!renderer) {
        setLastError(Loc::translate("No se pudo usar %@.", {device.name}));
        return;
    }
    connectingNetwork_ = true;
    connectingID_ = device.id;
    connectingPrior_ = prior;
    emit changed();
    QPointer<Player> self(this);
    renderer->connect([self, renderer, device, generation = connectGeneration_](bool connected) {
        if (self)
            self->networkConnected(generation, renderer, device, connected);
        else
            renderer->shutdown();
    });
}

void Player::networkConnected(uint64_t generation, const std::shared_ptr<NetworkRenderer>& renderer,
                              const NetworkDevice& device, bool connected) {
    if (generation != connectGeneration_) {
        renderer->shutdown();
        return;
    }
    connectingNetwork_ = false;
    connectingID_.clear();
    std::optional<CoreStatus> prior = std::exchange(connectingPrior_, std::nullopt);
    if (!connected) {
        // Installing a renderer without a session would silence the music that
        // still plays here: keep local playback and say why, once.
        const std::optional<std::string> reason = renderer->status().error;
        renderer->shutdown();
        setLastError(reason ? *reason : Loc::translate("No se pudo usar %@.", {device.name}));
        return;
    }
    if (const auto volume = renderer->initialVolume()) vol_.setVolume(*volume);
    networkDevice_ = device;
    takeOver(renderer, std::move(prior));
}

void Player::startAirPlay() {
    const std::optional<CoreStatus> carried = supersedeConnection();
    std::optional<CoreStatus> prior = handOff();
    if (!prior) prior = carried;
    takeOver(airPlay(), std::move(prior));
}

void Player::stopAirPlay() {
    if (!renderer_ && !connectingNetwork_) {
        supersedeConnection();
        return;
    }
    const std::optional<CoreStatus> st = detachExternal();
    applyVolume();
    resumeLocally(st);
}

// Ends external output, a connection under way included; the status that
// local playback goes on from.
std::optional<CoreStatus> Player::detachExternal() {
    std::optional<CoreStatus> st = supersedeConnection();
    if (auto detached = handOff()) st = detached;
    return st;
}

void Player::resumeLocally(const std::optional<CoreStatus>& st) {
    wakeTick();
    if (st && st->index && st->playing && *st->index >= 0 && size_t(*st->index) < playQueue_.tracks().size()) {
        engine_->send(CoreCommand::play(*st->index, st->position));
        if (st->paused) engine_->send(CoreCommand::pause(true));
    }
    emit changed();
}

}  // namespace quavel
