// The queue and transport commands of Player: the play queue decides, the
// player hands its changes and commands to the output in use.

#include "Player/Player.h"
#include "Platform/Settings.h"

namespace quavel {

void Player::send(const CoreCommand& command) {
    const auto* pause = command.as<CoreCommand::Pause>();
    if (command.as<CoreCommand::Play>() || command.as<CoreCommand::Seek>() || (pause && !pause->paused))
        condition_.playAsked();
    route_.send(command);
}

void Player::handOver(const std::vector<Track>& tracks) {
    route_.handOver(tracks);
}

void Player::queueChanged() {
    wakeTick();  // the resume point's entry may have moved
    emit changed();
}

void Player::resumeMoved() {
    wakeTick();
}

bool Player::outputStill() const {
    return route_.still();
}

void Player::play(const std::vector<Track>& tracks, int startAt) { playQueue_.play(tracks, startAt); }
void Player::takeTags(const std::vector<Track>& tracks) { playQueue_.retag(tracks); }
void Player::togglePlay() { playQueue_.togglePlay(); }
void Player::resume() { playQueue_.resume(); }
void Player::pause() { playQueue_.pause(); }
void Player::next() { playQueue_.next(); }
void Player::previous() { playQueue_.previous(); }
void Player::seek(double seconds) { playQueue_.seek(seconds); }
void Player::jump(int index) { playQueue_.jump(index); }
void Player::toggleShuffle() { playQueue_.toggleShuffle(); }
void Player::playNext(const std::vector<Track>& tracks) { playQueue_.playNext(tracks); }
void Player::enqueue(const std::vector<Track>& tracks) { playQueue_.enqueue(tracks); }
void Player::appendFromRadio(const std::vector<Track>& tracks) { playQueue_.append(tracks); }
void Player::removeFromQueue(const std::set<int>& offsets) { playQueue_.remove(offsets); }
void Player::clearQueue() { playQueue_.clear(); }
void Player::clearUpcoming() { playQueue_.clearUpcoming(); }

void Player::stop() {
    route_.forgetWaitingDevice();
    // The listener ends any wait: the output's calls the stop makes are not one.
    deviceWaitSince_.reset();
    deviceWaitSeen_.reset();
    playQueue_.stop();
}

void Player::restoreQueue() {
    if (auto mode = PlayerKeys::repeatMode.stored(settings_)) setRepeatMode(*mode);
    playQueue_.restore();
}

}  // namespace quavel
