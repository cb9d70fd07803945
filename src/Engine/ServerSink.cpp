#include "Engine/ServerSink.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <optional>

#include "Platform/Alsa/AlsaDevices.h"
#include "Platform/Alsa/AlsaError.h"
#include "Platform/Alsa/AlsaPcm.h"
#include "Platform/BoundedCalls.h"
#include "Platform/CallLimits.h"
#include "Platform/Pulse/PulseOutput.h"
#include "Platform/Pulse/ServerCheck.h"

namespace quavel {

namespace {

// Packed 24-bit samples go to the server in 32-bit containers (the same
// values, which it takes as they are): its client library counts back over
// what was written only in frames whose size is a power of two (it checks a
// negative offset against the frame size in unsigned arithmetic), and a
// stream of 3-byte samples could never be written again.
PcmFormat serverFormat(PcmFormat format) { return format == PcmFormat::S24_3LE ? PcmFormat::S24_LE : format; }

std::optional<pulse::Sample> sampleOf(PcmFormat format) {
    switch (format) {
        case PcmFormat::S16_LE: return pulse::Sample::s16;
        case PcmFormat::S24_3LE: return pulse::Sample::s24;
        case PcmFormat::S24_LE: return pulse::Sample::s24in32;
        case PcmFormat::S32_LE: return pulse::Sample::s32;
        case PcmFormat::FLOAT_LE: return pulse::Sample::float32;
    }
    return std::nullopt;
}

}  // namespace

ServerSink::ServerSink(const std::string& server, const std::string& sink, const std::string& pcmName,
                       const SinkRequest& request)
    : pcmName_(pcmName) {
    try {
        // Its own wait outlasts the open's (see open()), so that a server
        // that does not answer is one whose open was given up, waited for,
        // never one that refused.
        server_ = std::make_unique<pulse::PulseOutput>("Quavel", limits::kDeviceOpenSeconds + limits::kDeviceCallSeconds,
                                                       server);
    } catch (const pulse::PulseError& e) {
        throw AlsaError("snd_pcm_open", -ECONNREFUSED);
    }
    // The first format the caller asks for: the server takes any.
    std::optional<pulse::Sample> sample;
    for (PcmFormat f : request.formats)
        if ((sample = sampleOf(serverFormat(f)))) {
            setup_.format = serverFormat(f);
            break;
        }
    // At the stream's own rate: the server converts it for its sink, as the
    // plugin did, and what is queued is the stream's own frames.
    const unsigned rate = request.streamRate > 0 ? request.streamRate : request.rate;
    if (!sample || rate == 0 || request.channels == 0) throw AlsaError("snd_pcm_hw_params", -EINVAL);
    setup_.rate = rate;
    setup_.channels = request.channels;
    setup_.periodFrames = std::max(1ul, (unsigned long)std::lround(request.periodSeconds * rate));
    const unsigned periods = request.serverPeriods > 0 ? request.serverPeriods : request.periods;
    setup_.bufferFrames = setup_.periodFrames * periods;
    frameBytes_ = size_t(pcmFormatBytes(setup_.format)) * setup_.channels;
    // Other frames (three or six channels) are not written again: such a
    // stream is kept shallow instead, as one over ALSA is.
    rewrites_ = (frameBytes_ & (frameBytes_ - 1)) == 0;
    pulse::StreamSpec spec;
    spec.sample = *sample;
    spec.rate = setup_.rate;
    spec.channels = setup_.channels;
    spec.queueBytes = setup_.bufferFrames * frameBytes_;
    spec.requestBytes = setup_.periodFrames * frameBytes_;
    spec.name = "Quavel";
    try {
        server_->open(sink, spec);
    } catch (const pulse::PulseError& e) {
        throw AlsaError("snd_pcm_hw_params", -EINVAL);
    }
}

ServerSink::~ServerSink() = default;

std::unique_ptr<PcmSink> ServerSink::open(const std::string& server, const std::string& sink,
                                          const std::string& pcmName, const SinkRequest& request) {
    struct Attempt {
        std::mutex mutex;
        bool finished = false;
        bool abandoned = false;
        std::unique_ptr<PcmSink> sink;
        std::optional<AlsaError> error;
    };
    auto attempt = std::make_shared<Attempt>();
    BoundedCalls& calls = AlsaPcm::callsOf(pcmName);
    // Asked first where a quit can end the wait (see AlsaPcm::open).
    const auto begun = std::chrono::steady_clock::now();
    const std::string serverPath = alsaPcmPeer(pcmName).serverPath;
    throwUnlessAnswered(pulse::checkServer(serverPath, calls, limits::kDeviceOpenSeconds));
    std::function<void()> libraryStop;
    if (!serverPath.empty()) libraryStop = [serverPath] { pulse::endConnections(serverPath); };
    const double left =
        limits::kDeviceOpenSeconds - std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    const auto outcome = calls.call("Quavel.pcmOpen", left, [=] {
        std::unique_ptr<PcmSink> made;
        std::optional<AlsaError> error;
        try {
            made = std::make_unique<ServerSink>(server, sink, pcmName, request);
        } catch (const AlsaError& e) {
            error = e;
        }
        std::lock_guard lock(attempt->mutex);
        if (attempt->abandoned) return;  // what it opened closes here
        attempt->sink = std::move(made);
        attempt->error = error;
        attempt->finished = true;
    }, libraryStop);
    if (outcome == BoundedCalls::Outcome::refused) throwUnlessAnswered(outcome);
    std::lock_guard lock(attempt->mutex);
    if (!attempt->finished) {
        attempt->abandoned = true;
        throwUnlessAnswered(BoundedCalls::Outcome::givenUp);
    }
    calls.answered(true);
    if (attempt->error) throw *attempt->error;
    return std::move(attempt->sink);
}

long ServerSink::write(const void* frames, unsigned long count) {
    ending_ = false;
    const unsigned long room = (unsigned long)(server_->writable() / frameBytes_);
    // What lands over what was written takes no room: the server's queue
    // grows only past its end. Where the sink takes back what it rendered, a
    // rewrite that lands on that goes at once, not when the server next asks
    // for more (such a sink asks a block at a time): it is taken back however
    // late it lands. One over the queue goes once the server asks, right
    // after it read, as elsewhere: one that landed where it had read past
    // would leave its queue dry, and one written at once would reach a cut
    // in the ring before the decoder rendered it again.
    const bool atOnce = back_ + ahead_ > 0 && server_->takesBack() && landsPlayed();
    if (room == 0 && !atOnce) return server_->broken() ? -ENODEV : -EAGAIN;
    // The frames the server would play before half a period from now are
    // passed over (it plays what it holds of them), so that it never holds
    // less than that ahead of what is written again. The rest is written in
    // the same call, against the same look at the server: a call of its own
    // would find it read on a frame or two, pass those over, and so on for as
    // long as it plays.
    const unsigned long over = passedOver(count);
    back_ -= over * frameBytes_;
    if (over == count) return long(over);
    const unsigned long n = std::min(atOnce ? rewriteRoom(room) : room, count - over);
    if (n == 0) return over > 0 ? long(over) : -EAGAIN;
    // A write the server's library refuses while the stream stays sound is
    // said as such: the output does not take it for a device gone. What was
    // passed over counts, and the next call meets the refusal.
    if (!server_->write(static_cast<const uint8_t*>(frames) + over * frameBytes_, n * frameBytes_, back_)) {
        if (over > 0) return long(over);
        return server_->broken() ? -ENODEV : -EINVAL;
    }
    ahead_ = back_ + ahead_ > n * frameBytes_ ? back_ + ahead_ - n * frameBytes_ : 0;
    back_ = 0;
    unplayed_ += n;
    // Opened held, it goes once it holds all the server asks for: a sink
    // that renders ahead takes that at once, and the stream does not run dry.
    if (!going_ && server_->writable() == 0) go();
    return long(over + n);
}

void ServerSink::go() {
    going_ = true;
    server_->hold(false);
}

bool ServerSink::landsPlayed() {
    const auto queued = server_->queued();
    if (!queued) return false;
    return back_ > 0 ? back_ > *queued : *queued == 0;
}

unsigned long ServerSink::rewriteRoom(unsigned long room) {
    // What lands on what was written before goes whatever the server's room.
    // Past that, the server's room counts what a rewrite took back from its
    // sink as well, once it heard of it: the stream is kept within its buffer
    // as its queue tells.
    const size_t over = back_ + ahead_;
    const auto queued = server_->queued();
    const size_t buffer = setup_.bufferFrames * frameBytes_;
    const size_t after = queued ? *queued - std::min(*queued, back_) : buffer;  // bytes it holds once the write lands
    const size_t past = std::min<size_t>(size_t(room) * frameBytes_, buffer - std::min(buffer, after + ahead_));
    return (unsigned long)((over + past) / frameBytes_);
}

unsigned long ServerSink::passedOver(unsigned long count) {
    if (back_ == 0) return 0;
    const auto unplayed = server_->rewritable();
    if (!unplayed) return 0;
    const size_t margin = setup_.periodFrames / 2 * frameBytes_;
    const size_t most = *unplayed > margin ? *unplayed - margin : 0;  // bytes it may take back now
    return back_ > most ? std::min<unsigned long>(count, (back_ - most + frameBytes_ - 1) / frameBytes_) : 0;
}

int ServerSink::start() {
    // Called at a stream's end: the server plays out what it holds (less than
    // a period too) and says when it did.
    if (!going_) go();
    server_->playOut();
    ending_ = true;
    return server_->broken() ? -ENODEV : 0;
}

long ServerSink::unplayed(long estimate) {
    // The client library's estimate runs on its own clock between the
    // server's answers, and after the stream ran dry it may run out while the
    // server still holds frames: at a stream's end, what is written is played
    // only once the server says so.
    if (!ending_) return estimate;
    return server_->played() ? 0 : std::max(estimate, 1l);
}

long ServerSink::unplayedFrames(std::optional<size_t> bytes) {
    if (!bytes) return unplayed(-EAGAIN);
    return unplayed(long(*bytes / frameBytes_));
}

long ServerSink::queued() { return unplayedFrames(server_->queued()); }

long ServerSink::rewritable() { return unplayedFrames(server_->rewritable()); }

long ServerSink::delay() {
    const auto usec = server_->latency();
    // Before the server's first answer, nothing written was heard.
    if (!usec) return unplayed(long(unplayed_));
    return unplayed(long(std::lround(double(*usec) * setup_.rate / 1e6)));
}

int ServerSink::recover(int err) {
    (void)err;
    return server_->broken() ? -ENODEV : 0;
}

int ServerSink::waitForRoom(int milliseconds, int wakeFd) { return server_->awaitWritable(milliseconds, wakeFd); }

bool ServerSink::hold(bool on) {
    going_ = going_ || !on;
    server_->hold(on);
    return !server_->broken();
}

bool ServerSink::drop() { return dropWithin(limits::kDeviceCallSeconds); }

bool ServerSink::dropWithin(double seconds) {
    back_ = 0;
    ahead_ = 0;
    unplayed_ = 0;
    ending_ = false;
    const bool answered = server_->flush(seconds);
    // A stream dropped while held plays what is written next, once it holds its queue.
    going_ = true;
    server_->hold(false);
    return answered;
}

void ServerSink::abandon() { server_->close(); }

void ServerSink::rewind(unsigned long frames) { back_ += size_t(frames) * frameBytes_; }

}  // namespace quavel
