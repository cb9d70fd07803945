#include "Platform/Pulse/PulseOutput.h"

#include <poll.h>
#include <pulse/pulseaudio.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "Platform/AudioPriority.h"

namespace quavel::pulse {
namespace {

// Holds libpulse's lock for a scope.
class Locked {
public:
    explicit Locked(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~Locked() { pa_threaded_mainloop_unlock(loop_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

void signal(pa_threaded_mainloop* loop) { pa_threaded_mainloop_signal(loop, 0); }

std::string failure(const char* call, pa_context* context) {
    return std::string(call) + ": " + pa_strerror(context ? pa_context_errno(context) : PA_ERR_UNKNOWN);
}

pa_cvolume stereo(double volume) {
    pa_cvolume v;
    const double linear = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 0.0;
    pa_cvolume_set(&v, PulseOutput::kChannels, pa_sw_volume_from_linear(linear));
    return v;
}

void signalOperation(pa_stream*, int, void* loop) { signal(static_cast<pa_threaded_mainloop*>(loop)); }

bool isRaop(const pa_sink_info* info) {
    const std::string driver = info->driver ? info->driver : "";
    const std::string name = info->name ? info->name : "";
    if (driver.find("raop") != std::string::npos || name.rfind("raop", 0) == 0) return true;
    void* state = nullptr;
    while (const char* key = pa_proplist_iterate(info->proplist, &state))
        if (std::string(key).rfind("raop.", 0) == 0) return true;
    return false;
}

}  // namespace

PulseOutput::PulseOutput(const std::string& appName, double answerSeconds, const std::string& server)
    : answerSeconds_(answerSeconds), roomFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (!roomFd_) throw PulseError("eventfd");
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) throw PulseError("pa_threaded_mainloop_new");
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), appName.c_str());
    if (!context_ || pa_threaded_mainloop_start(loop_) < 0) {
        if (context_) pa_context_unref(context_);
        pa_threaded_mainloop_free(loop_);
        throw PulseError("pa_context_new");
    }
    pa_threaded_mainloop_lock(loop_);
    pa_context_set_state_callback(context_, [](pa_context*, void* loop) { signal(static_cast<pa_threaded_mainloop*>(loop)); }, loop_);
    std::string error;
    if (pa_context_connect(context_, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        error = failure("pa_context_connect", context_);
    } else {
        const bool answered = waitUntil([this] {
            const pa_context_state_t state = pa_context_get_state(context_);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        });
        if (!answered) error = std::string("pa_context_connect: ") + pa_strerror(PA_ERR_TIMEOUT);
        else if (pa_context_get_state(context_) != PA_CONTEXT_READY) error = failure("pa_context_connect", context_);
    }
    pa_threaded_mainloop_unlock(loop_);
    if (!error.empty()) {
        pa_threaded_mainloop_stop(loop_);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        pa_threaded_mainloop_free(loop_);
        throw PulseError(error);
    }
}

PulseOutput::~PulseOutput() {
    close();
    if (context_) {
        Locked lock(loop_);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

bool PulseOutput::waitUntil(const std::function<bool()>& done) { return waitUntil(done, answerSeconds_); }

bool PulseOutput::waitUntil(const std::function<bool()>& done, double seconds) {
    if (done()) return true;
    // A timer on the server's own loop wakes the wait when the time is up.
    struct Timer {
        pa_threaded_mainloop* loop;
        bool expired = false;
    } timer{loop_};
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, pa_usec_t(std::max(seconds, 0.0) * PA_USEC_PER_SEC));
    pa_time_event* event = api->time_new(
        api, &when,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
            auto* t = static_cast<Timer*>(data);
            t->expired = true;
            signal(t->loop);
        },
        &timer);
    bool ok = true;
    while (!done()) {
        if (timer.expired) {
            ok = false;
            break;
        }
        pa_threaded_mainloop_wait(loop_);
    }
    api->time_free(event);
    return ok;
}

bool PulseOutput::waitFor(pa_operation* op) {
    if (!op) return true;
    const bool answered = waitUntil([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
    if (!answered) pa_operation_cancel(op);
    pa_operation_unref(op);
    return answered;
}

std::vector<Sink> PulseOutput::sinks() {
    struct Gather {
        pa_threaded_mainloop* loop;
        std::vector<Sink> sinks;
    } gather{loop_, {}};
    Locked lock(loop_);
    const bool answered = waitFor(pa_context_get_sink_info_list(
        context_,
        [](pa_context*, const pa_sink_info* info, int eol, void* data) {
            auto* g = static_cast<Gather*>(data);
            if (eol || !info) return signal(g->loop);
            g->sinks.push_back({info->name ? info->name : "", info->description ? info->description : "", isRaop(info)});
        },
        &gather));
    if (!answered) throw PulseError(std::string("pa_context_get_sink_info_list: ") + pa_strerror(PA_ERR_TIMEOUT));
    return gather.sinks;
}

std::optional<uint32_t> PulseOutput::loadModule(const std::string& name) {
    struct Ask {
        pa_threaded_mainloop* loop;
        std::string name;
        bool loaded = false;
        uint32_t index = PA_INVALID_INDEX;
    } ask{loop_, name};
    Locked lock(loop_);
    if (!waitFor(pa_context_get_module_info_list(
            context_,
            [](pa_context*, const pa_module_info* info, int eol, void* data) {
                auto* a = static_cast<Ask*>(data);
                if (eol || !info) return signal(a->loop);
                if (info->name && a->name == info->name) a->loaded = true;
            },
            &ask)))
        throw PulseError(std::string("pa_context_get_module_info_list: ") + pa_strerror(PA_ERR_TIMEOUT));
    if (ask.loaded) return std::nullopt;
    if (!waitFor(pa_context_load_module(
            context_, name.c_str(), "",
            [](pa_context*, uint32_t index, void* data) {
                auto* a = static_cast<Ask*>(data);
                a->index = index;
                signal(a->loop);
            },
            &ask)))
        throw PulseError(std::string("pa_context_load_module: ") + pa_strerror(PA_ERR_TIMEOUT));
    if (ask.index == PA_INVALID_INDEX) throw PulseError(failure("pa_context_load_module", context_));
    return ask.index;
}

void PulseOutput::unloadModule(uint32_t index) {
    struct Ask {
        pa_threaded_mainloop* loop;
        bool ok = false;
    } ask{loop_};
    Locked lock(loop_);
    if (!waitFor(pa_context_unload_module(
            context_, index,
            [](pa_context*, int success, void* data) {
                auto* a = static_cast<Ask*>(data);
                a->ok = success != 0;
                signal(a->loop);
            },
            &ask)))
        throw PulseError(std::string("pa_context_unload_module: ") + pa_strerror(PA_ERR_TIMEOUT));
    if (!ask.ok) throw PulseError(failure("pa_context_unload_module", context_));
}

void PulseOutput::open(const std::string& sink, double volume) {
    close();
    Locked lock(loop_);
    const pa_sample_spec spec{PA_SAMPLE_S16LE, uint32_t(kRate), uint8_t(kChannels)};
    stream_ = pa_stream_new(context_, "AirPlay", &spec, nullptr);
    if (!stream_) throw PulseError(failure("pa_stream_new", context_));
    // A quarter of a second queued: enough against hiccups, short enough that a change is heard soon.
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(kRate / 4 * kFrameBytes);
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    connect(sink, &attr, PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED, volume);
}

void PulseOutput::open(const std::string& sink, const StreamSpec& spec) {
    close();
    Locked lock(loop_);
    static constexpr pa_sample_format_t kFormats[] = {PA_SAMPLE_S16LE, PA_SAMPLE_S24LE, PA_SAMPLE_S24_32LE,
                                                      PA_SAMPLE_S32LE, PA_SAMPLE_FLOAT32LE};
    const pa_sample_spec ss{kFormats[int(spec.sample)], uint32_t(spec.rate), uint8_t(spec.channels)};
    if (!pa_sample_spec_valid(&ss)) throw PulseError(std::string("pa_stream_new: ") + pa_strerror(PA_ERR_NOTSUPPORTED));
    pa_channel_map map;
    pa_channel_map_init_auto(&map, ss.channels, PA_CHANNEL_MAP_DEFAULT);
    stream_ = pa_stream_new(context_, spec.name.c_str(), &ss, &map);
    if (!stream_) throw PulseError(failure("pa_stream_new", context_));
    // The server queues what it is asked to and asks for a period at a time.
    // It starts, and starts again after it ran dry, once it holds the whole
    // queue (its own default): a sink that renders ahead takes back the
    // silence it rendered for a dry stream when a write ends the dry spell,
    // and again at each further write that reaches the stream before the sink
    // reads it again, over what it rendered before that silence, which is
    // dropped. A stream that waits for all of its queue has no room left for
    // such a write, and its player writes the queue at once where it has it.
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(spec.queueBytes);
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(spec.requestBytes);
    attr.fragsize = uint32_t(-1);
    // The loop's thread sends what the player writes and hears the server ask
    // for more: it runs at the priority of the thread that feeds the stream,
    // which a busy machine would otherwise keep waiting on it.
    pa_threaded_mainloop_once_unlocked(loop_, [](pa_threaded_mainloop*, void*) { raiseToAudioPriority(); }, nullptr);
    // It starts held (hold(false) lets it go): a sink that renders ahead
    // takes as much as it renders at once when the stream joins it, and a
    // stream that ran dry there loses what the sink takes back of it.
    connect(sink, &attr, PA_STREAM_START_CORKED, 1.0);
    // Whether its sink takes back what it rendered ahead: asked now, and
    // again whenever the stream moves to another sink.
    serverRewinds_ = isPulseAudio();
    pa_stream_set_moved_callback(stream_, [](pa_stream*, void* self) { static_cast<PulseOutput*>(self)->askSink(); }, this);
    askSink();
}

bool PulseOutput::isPulseAudio() {
    struct Ask {
        pa_threaded_mainloop* loop;
        std::string name;
    } ask{loop_, {}};
    const bool answered = waitFor(pa_context_get_server_info(
        context_,
        [](pa_context*, const pa_server_info* info, void* data) {
            auto* a = static_cast<Ask*>(data);
            if (info && info->server_name) a->name = info->server_name;
            signal(a->loop);
        },
        &ask));
    // PipeWire's pulse server names itself "PulseAudio (on PipeWire …)".
    return answered && ask.name == "pulseaudio";
}

void PulseOutput::askSink() {
    forgetSinkAsk();
    sinkTakesBack_ = false;
    if (!stream_ || !serverRewinds_) return;
    // A sink whose latency the server sets (a card's under timer scheduling,
    // a null sink) renders as far ahead as its streams allow and takes back
    // what is written over that; one of fixed latency (a pipe, a Bluetooth or
    // network sink) plays what it took.
    sinkAsk_ = pa_context_get_sink_info_by_index(
        context_, pa_stream_get_device_index(stream_),
        [](pa_context*, const pa_sink_info* info, int eol, void* self) {
            if (!eol && info) static_cast<PulseOutput*>(self)->sinkTakesBack_ = (info->flags & PA_SINK_DYNAMIC_LATENCY) != 0;
        },
        this);
}

void PulseOutput::forgetSinkAsk() {
    if (!sinkAsk_) return;
    pa_operation_cancel(sinkAsk_);
    pa_operation_unref(sinkAsk_);
    sinkAsk_ = nullptr;
}

void PulseOutput::connect(const std::string& sink, const void* attr, int flags, double volume) {
    pa_stream_set_state_callback(stream_, [](pa_stream*, void* self) { static_cast<PulseOutput*>(self)->roomChanged(); }, this);
    pa_stream_set_write_callback(stream_, [](pa_stream*, size_t, void* self) { static_cast<PulseOutput*>(self)->roomChanged(); }, this);
    pa_cvolume v;
    const double linear = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 0.0;
    pa_cvolume_set(&v, pa_stream_get_sample_spec(stream_)->channels, pa_sw_volume_from_linear(linear));
    const auto all = pa_stream_flags_t(flags | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_playback(stream_, sink.empty() ? nullptr : sink.c_str(), static_cast<const pa_buffer_attr*>(attr),
                                   all, &v, nullptr) < 0) {
        const std::string error = failure("pa_stream_connect_playback", context_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
        throw PulseError(error);
    }
    const bool answered = waitUntil([this] {
        const pa_stream_state_t state = pa_stream_get_state(stream_);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (answered && pa_stream_get_state(stream_) == PA_STREAM_READY) return;
    const std::string error = answered ? failure("pa_stream_connect_playback", context_)
                                       : std::string("pa_stream_connect_playback: ") + pa_strerror(PA_ERR_TIMEOUT);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
    throw PulseError(error);
}

void PulseOutput::close() {
    if (!stream_) return;
    Locked lock(loop_);
    forgetPlayOut();
    forgetSinkAsk();
    sinkTakesBack_ = false;
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_moved_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
}

size_t PulseOutput::write(const char* data, size_t bytes, const std::function<bool()>& keepGoing) {
    Locked lock(loop_);
    size_t done = 0;
    while (bytes > 0) {
        if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY || !keepGoing()) return done;
        size_t room = pa_stream_writable_size(stream_);
        if (room == size_t(-1)) return done;
        if (room == 0) {
            pa_threaded_mainloop_wait(loop_);
            continue;
        }
        room = std::min(room, bytes) / kFrameBytes * kFrameBytes;
        if (room == 0) room = bytes;
        if (pa_stream_write(stream_, data, room, nullptr, 0, PA_SEEK_RELATIVE) < 0) return done;
        data += room;
        bytes -= room;
        done += room;
    }
    return done;
}

bool PulseOutput::drain(const std::function<bool()>& keepGoing) {
    Locked lock(loop_);
    if (!stream_) return false;
    // A drain also starts a stream whose buffer never filled to its start level.
    pa_operation* op = pa_stream_drain(stream_, [](pa_stream*, int, void* loop) { signal(static_cast<pa_threaded_mainloop*>(loop)); }, loop_);
    if (!op) return false;
    bool ok = true;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
        if (!keepGoing()) {
            pa_operation_cancel(op);
            ok = false;
            break;
        }
        pa_threaded_mainloop_wait(loop_);
    }
    pa_operation_unref(op);
    return ok;
}

void PulseOutput::cork(bool corked) {
    Locked lock(loop_);
    if (stream_ && bool(pa_stream_is_corked(stream_)) != corked)
        waitFor(pa_stream_cork(stream_, corked, [](pa_stream*, int, void* loop) { signal(static_cast<pa_threaded_mainloop*>(loop)); }, loop_));
}

uint64_t PulseOutput::playedFrames() {
    Locked lock(loop_);
    pa_usec_t usec = 0;
    if (!stream_ || pa_stream_get_time(stream_, &usec) < 0) return 0;
    return uint64_t(usec) * kRate / 1000000;
}

void PulseOutput::setVolume(double volume) {
    Locked lock(loop_);
    if (!stream_) return;
    const pa_cvolume v = stereo(volume);
    if (pa_operation* op = pa_context_set_sink_input_volume(context_, pa_stream_get_index(stream_), &v, nullptr, nullptr))
        pa_operation_unref(op);
}

void PulseOutput::moveTo(const std::string& sink) {
    Locked lock(loop_);
    if (!stream_ || sink.empty()) return;
    if (pa_operation* op = pa_context_move_sink_input_by_name(context_, pa_stream_get_index(stream_), sink.c_str(), nullptr, nullptr))
        pa_operation_unref(op);
}

bool PulseOutput::broken() {
    Locked lock(loop_);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) return true;
    return stream_ && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_));
}

void PulseOutput::wake() {
    Locked lock(loop_);
    signal(loop_);
}

bool PulseOutput::waitBriefly(pa_operation* op, double seconds) {
    if (!op) return false;
    if (seconds <= 0) {
        pa_operation_unref(op);
        return true;
    }
    const bool answered = waitUntil([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, seconds);
    pa_operation_unref(op);
    return answered;
}

size_t PulseOutput::writable() {
    Locked lock(loop_);
    if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return 0;
    const size_t room = pa_stream_writable_size(stream_);
    return room == size_t(-1) ? 0 : room;
}

bool PulseOutput::write(const void* data, size_t bytes, size_t back) {
    Locked lock(loop_);
    forgetPlayOut();
    if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return false;
    return pa_stream_write(stream_, data, bytes, nullptr, -int64_t(back), PA_SEEK_RELATIVE) == 0;
}

void PulseOutput::roomChanged() {
    signal(loop_);
    const uint64_t one = 1;
    (void)!::write(roomFd_.get(), &one, sizeof one);
}

int PulseOutput::awaitWritable(int milliseconds, int wakeFd) {
    // Waited for on the eventfd the server's thread writes when the server
    // asks for more or the stream's state changes, beside `wakeFd`: a wait
    // asks nothing of the server's thread (an event made on its loop and
    // freed again would wake it for each).
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
    for (;;) {
        uint64_t count = 0;
        (void)!::read(roomFd_.get(), &count, sizeof count);
        {
            Locked lock(loop_);
            if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY || pa_stream_writable_size(stream_) > 0) return 1;
        }
        // The eventfd is left readable for its owner.
        pollfd fds[2] = {{roomFd_.get(), POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
        const int rc = ::poll(fds, 2, int(std::max<std::chrono::milliseconds::rep>(0, left.count())));
        if (rc < 0 && errno != EINTR) return 1;
        if (rc == 0 || fds[1].revents != 0) return 0;
    }
}

std::optional<PulseOutput::Timing> PulseOutput::timing() {
    if (!stream_) return std::nullopt;
    const pa_timing_info* t = pa_stream_get_timing_info(stream_);
    if (!t || t->write_index_corrupt || t->read_index_corrupt) return std::nullopt;
    // What the server read moves on with its clock between its answers while
    // it plays. Taken from its last answer as it is: the client library's own
    // time is kept from running backwards, and after the stream ran dry it
    // stands ahead of the sound for as long as the stream was dry. The answer's
    // timestamp is when the server took its account (just before it answered),
    // not when it was asked: the time the question took to reach a busy server
    // is no time the server read on after it.
    int64_t read = t->read_index;
    uint64_t sinkUsec = t->sink_usec;
    if (!pa_stream_is_corked(stream_)) {
        pa_usec_t since = 0;
        if (t->playing) {
            since = pa_timeval_age(&t->timestamp);
        } else if (pa_timeval_load(&t->timestamp) >= wentOnUsec_) {
            // Told since the stream went on, before it played (or after it
            // ran dry): its sink plays on, on its own clock, what it rendered
            // ahead of the stream, and reads the stream once that is played.
            const pa_usec_t age = pa_timeval_age(&t->timestamp);
            const pa_usec_t ahead = std::min<pa_usec_t>(age, sinkUsec);
            sinkUsec -= ahead;
            since = age - ahead;
        }
        read += int64_t(pa_usec_to_bytes(since, pa_stream_get_sample_spec(stream_)));
    }
    return Timing{t->write_index - read, sinkUsec};
}

std::optional<size_t> PulseOutput::queued() {
    Locked lock(loop_);
    const auto t = timing();
    if (!t) return std::nullopt;
    return size_t(std::max<int64_t>(0, t->unread));
}

std::optional<uint64_t> PulseOutput::latency() {
    Locked lock(loop_);
    const auto t = timing();
    if (!t) return std::nullopt;
    // Read past what was written: it ran dry, and the sink plays out the last of it.
    const pa_sample_spec* spec = pa_stream_get_sample_spec(stream_);
    const auto unread = int64_t(pa_bytes_to_usec(uint64_t(std::abs(t->unread)), spec));
    return uint64_t(std::max<int64_t>(0, (t->unread < 0 ? -unread : unread) + int64_t(t->sinkUsec)));
}

std::optional<size_t> PulseOutput::rewritable() {
    Locked lock(loop_);
    const auto t = timing();
    if (!t) return std::nullopt;
    const int64_t rendered = sinkTakesBack_ ? int64_t(pa_usec_to_bytes(t->sinkUsec, pa_stream_get_sample_spec(stream_))) : 0;
    return size_t(std::max<int64_t>(0, t->unread + rendered));
}

bool PulseOutput::takesBack() {
    Locked lock(loop_);
    return sinkTakesBack_;
}

bool PulseOutput::flush(double seconds) {
    Locked lock(loop_);
    forgetPlayOut();
    // A stream that failed holds nothing.
    if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return true;
    return waitBriefly(pa_stream_flush(stream_, signalOperation, loop_), seconds);
}

bool PulseOutput::trigger(double seconds) {
    Locked lock(loop_);
    if (!stream_) return true;
    return waitBriefly(pa_stream_trigger(stream_, signalOperation, loop_), seconds);
}

void PulseOutput::hold(bool corked) {
    Locked lock(loop_);
    if (!stream_) return;
    if (!corked) {
        timeval now{};
        wentOnUsec_ = pa_timeval_load(pa_gettimeofday(&now));
    }
    if (pa_operation* op = pa_stream_cork(stream_, corked, nullptr, nullptr)) pa_operation_unref(op);
}

void PulseOutput::forgetPlayOut() {
    if (!playOut_) return;
    pa_operation_cancel(playOut_);
    pa_operation_unref(playOut_);
    playOut_ = nullptr;
}

void PulseOutput::playOut() {
    Locked lock(loop_);
    forgetPlayOut();
    if (stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY)
        playOut_ = pa_stream_drain(stream_, signalOperation, loop_);
}

bool PulseOutput::played() {
    Locked lock(loop_);
    if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return true;
    return playOut_ && pa_operation_get_state(playOut_) == PA_OPERATION_DONE;
}

std::vector<Sink> listSinks() {
    try {
        PulseOutput server("Quavel");
        return server.sinks();
    } catch (const PulseError&) {
        return {};
    }
}

}  // namespace quavel::pulse
