// The 0.05 s poll of the output: status and peaks, listening log, play
// counting, radio, repeat, position saves and errors.

#include <algorithm>
#include <cmath>

#include "Player/Player.h"
#include "Player/Radio.h"
#include "Records/Loc.h"
#include "Stores/ListeningLog.h"
#include "Stores/PlayStats.h"
#include "Platform/Clock.h"

namespace quavel {

namespace {

constexpr double kCountMinimum = 1.0;
constexpr double kCountMaximum = 30.0;
constexpr double kRestartFrom = 5.0;
constexpr double kRestartTo = 1.0;
// The poll while paused with the meters down: nothing moves until a command.
constexpr double kPausedTickSeconds = 1.0;
// A call to the output device the engine has waited on this long is said: an
// output that stopped answering holds Play or Next for as long as its open is
// waited for, while one that answers is not seen to wait.
constexpr double kDeviceWaitShownSeconds = 0.1;

float toDB(float x) {
    return x > 0 ? 20.0f * std::log10(x) : PlaybackState::kSilenceDB;
}

}  // namespace

void Player::tick() {
    const CoreStatus prev = live_.status();
    // Asked before the status, so that a status read after an idle answer is final.
    const bool engineIdle = route_.idle();
    CoreStatus s = route_.status();
    const std::vector<Track>& queue = playQueue_.tracks();
    auto entry = [&](const std::optional<int>& index) -> const Track* {
        if (!index || *index < 0 || size_t(*index) >= queue.size()) return nullptr;
        return &queue[size_t(*index)];
    };

    // The resume point stands in for the output while nothing plays.
    playQueue_.standIn(s);
    const bool outputWaited = s.awaitingDevice;  // as the output tells it, before it is shown
    showDeviceWait(s);

    const bool changedNow = s.index != prev.index || s.playing != prev.playing || s.paused != prev.paused ||
                            s.trackID != prev.trackID || s.output.deviceRate != prev.output.deviceRate ||
                            s.output.streamRate != prev.output.streamRate ||
                            s.output.exclusive != prev.output.exclusive;
    const bool notify = changedNow || std::abs(s.position - prev.position) > kJumpSeconds;

    live_.publish(s);
    if (notify) emit changed();

    const Track* current = entry(s.index);
    std::optional<std::string> heard;
    if (s.playing && !s.paused && !s.loading && current) heard = current->path;
    listeningLog_.tick(heard, kTickSeconds);

    // Play counting.
    if (s.index != prev.index || (prev.position > kRestartFrom && s.position < kRestartTo)) countedTrack_.reset();
    if (current && s.playing) {
        const double threshold = std::clamp(current->duration * 0.5, kCountMinimum, kCountMaximum);
        if (countedTrack_ != current->id && s.position >= threshold) {
            countedTrack_ = current->id;
            stats_.recordPlay(current->path);
        }
    }

    radio_.check(*this);

    if (const auto again = playQueue_.repeatEntry(prev, s)) {
        send(CoreCommand::play(*again, 0));
        countedTrack_.reset();
    }
    playQueue_.polled(prev, s);

    if (s.playing) {
        const double now = clock_.monotonic();
        if (now - lastPositionSave_ > kPositionSaveSeconds) {
            lastPositionSave_ = now;
            playQueue_.savePosition();
        }
    }

    // Peaks fall at most 1.2 dB per tick and rise at once.
    std::vector<float> raw = route_.peaks(std::max(s.output.channels, 2));
    const std::vector<float>& old = live_.peaksDB();
    const size_t n = std::min({raw.size(), old.size(), size_t(2)});
    std::vector<float> peaks(n);
    for (size_t i = 0; i < n; ++i) peaks[i] = std::max(toDB(raw[i]), old[i] - float(kPeakFallDB));
    live_.setPeaksDB(std::move(peaks));

    if (condition_.follow(s, outputWaited)) emit changed();

    // Nothing can change any more until a command: the tick sleeps.
    const bool metersDown = std::all_of(live_.peaksDB().begin(), live_.peaksDB().end(),
                                        [](float db) { return db <= PlaybackState::kSilenceDB; });
    if (engineIdle && !s.playing && !s.loading && !notify && metersDown) {
        timer_.stop();
        return;
    }
    // Paused on this computer with the meters down, only something outside a
    // command (an error, a device) can change: the poll slows until a command.
    const bool paused = s.playing && s.paused && !s.loading && !notify && metersDown && !renderer();
    const int interval = int((paused ? kPausedTickSeconds : kTickSeconds) * 1000);
    if (timer_.interval() != interval) timer_.setInterval(interval);
}

void Player::showDeviceWait(CoreStatus& s) {
    const double now = clock_.monotonic();
    if (s.loading) {
        deviceWaitSince_.reset();
        deviceWaitSeen_.reset();
        return;
    }
    if (s.awaitingDevice) {
        deviceWaitSeen_ = now;
    } else if (s.playing || !deviceWaitSeen_ || now - *deviceWaitSeen_ >= kDeviceWaitShownSeconds) {
        // The moment between a call given up and the wait it starts (or the
        // next call), nothing heard, is no end of the wait: what is said
        // stands through it.
        deviceWaitSince_.reset();
        deviceWaitSeen_.reset();
        return;
    }
    if (!deviceWaitSince_) deviceWaitSince_ = now;
    // A call answered within a moment is not seen to wait, nor said to; a
    // wait the output said (it waited seconds already) is seen at once.
    s.awaitingDevice = (s.awaitingDevice && s.error) || now - *deviceWaitSince_ >= kDeviceWaitShownSeconds;
    if (!s.awaitingDevice) return;
    const auto device = currentDevice();
    s.loading = Loc::translate("Esperando a la salida «%@»…", {device ? device->name : s.output.deviceName});
}

}  // namespace quavel
