#include "Platform/Alsa/AlsaPcm.h"

#include <alsa/asoundlib.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "Platform/Alsa/AlsaDevices.h"
#include "Platform/Alsa/AlsaError.h"
#include "Platform/AudioPriority.h"
#include "Platform/BoundedCalls.h"
#include "Platform/Pulse/ServerCheck.h"

namespace quavel {

namespace {

snd_pcm_format_t toAlsa(PcmFormat f) {
    switch (f) {
        case PcmFormat::S16_LE: return SND_PCM_FORMAT_S16_LE;
        case PcmFormat::S24_3LE: return SND_PCM_FORMAT_S24_3LE;
        case PcmFormat::S24_LE: return SND_PCM_FORMAT_S24_LE;
        case PcmFormat::S32_LE: return SND_PCM_FORMAT_S32_LE;
        case PcmFormat::FLOAT_LE: return SND_PCM_FORMAT_FLOAT_LE;
    }
    return SND_PCM_FORMAT_UNKNOWN;
}

struct HwParamsDeleter {
    void operator()(snd_pcm_hw_params_t* p) const { snd_pcm_hw_params_free(p); }
};
struct SwParamsDeleter {
    void operator()(snd_pcm_sw_params_t* p) const { snd_pcm_sw_params_free(p); }
};
using HwParams = std::unique_ptr<snd_pcm_hw_params_t, HwParamsDeleter>;
using SwParams = std::unique_ptr<snd_pcm_sw_params_t, SwParamsDeleter>;

HwParams anyHwParams(snd_pcm_t* pcm) {
    snd_pcm_hw_params_t* p = nullptr;
    alsaCheck(snd_pcm_hw_params_malloc(&p), "snd_pcm_hw_params_malloc");
    HwParams params(p);
    alsaCheck(snd_pcm_hw_params_any(pcm, p), "snd_pcm_hw_params_any");
    return params;
}

// ALSA prints its own diagnostics to stderr (a missing card behind "default",
// for one); our wrappers report every failure with its call and code instead.
void quietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

void silenceAlsaDiagnostics() {
    static const bool done = [] {
        snd_lib_error_set_handler(quietAlsaErrors);
        return true;
    }();
    (void)done;
}

// Installs hw and sw params (see AlsaPcm::configure). When `startsHere`, a
// write never starts the stream: AlsaPcm::write does, once the buffer is full.
PcmSetup setUp(snd_pcm_t* pcm, const std::vector<PcmFormat>& formats, unsigned channels, unsigned rate,
             double periodSeconds, unsigned periods, bool startsHere) {
    HwParams params = anyHwParams(pcm);
    snd_pcm_hw_params_t* p = params.get();
    alsaCheck(snd_pcm_hw_params_set_rate_resample(pcm, p, 0), "snd_pcm_hw_params_set_rate_resample");
    alsaCheck(snd_pcm_hw_params_set_access(pcm, p, SND_PCM_ACCESS_RW_INTERLEAVED),
              "snd_pcm_hw_params_set_access");
    PcmSetup setup;
    int rc = -EINVAL;
    for (PcmFormat f : formats) {
        rc = snd_pcm_hw_params_set_format(pcm, p, toAlsa(f));
        if (rc == 0) {
            setup.format = f;
            break;
        }
    }
    alsaCheck(rc, "snd_pcm_hw_params_set_format");
    alsaCheck(snd_pcm_hw_params_set_channels(pcm, p, channels), "snd_pcm_hw_params_set_channels");
    unsigned settled = rate;
    alsaCheck(snd_pcm_hw_params_set_rate_near(pcm, p, &settled, nullptr), "snd_pcm_hw_params_set_rate_near");
    // The buffer first and the periods cut from what the device allows, so a
    // device with a small buffer gets shorter periods rather than fewer.
    if (periods < 1) periods = 1;
    snd_pcm_uframes_t buffer =
        std::max<snd_pcm_uframes_t>(std::lround(settled * periodSeconds * periods), snd_pcm_uframes_t(16) * periods);
    alsaCheck(snd_pcm_hw_params_set_buffer_size_near(pcm, p, &buffer), "snd_pcm_hw_params_set_buffer_size_near");
    snd_pcm_uframes_t period = std::max<snd_pcm_uframes_t>(buffer / periods, 16);
    alsaCheck(snd_pcm_hw_params_set_period_size_near(pcm, p, &period, nullptr),
              "snd_pcm_hw_params_set_period_size_near");
    alsaCheck(snd_pcm_hw_params(pcm, p), "snd_pcm_hw_params");
    snd_pcm_hw_params_get_rate(p, &settled, nullptr);
    snd_pcm_hw_params_get_period_size(p, &period, nullptr);
    snd_pcm_hw_params_get_buffer_size(p, &buffer);

    snd_pcm_sw_params_t* s = nullptr;
    alsaCheck(snd_pcm_sw_params_malloc(&s), "snd_pcm_sw_params_malloc");
    SwParams sw(s);
    alsaCheck(snd_pcm_sw_params_current(pcm, s), "snd_pcm_sw_params_current");
    // Start once a full buffer is queued, so the first period cannot run dry.
    // A start inside snd_pcm_writei waits for a sound server's answer without
    // a limit: there the threshold is put just out of reach. (PulseAudio's
    // plugin makes it the stream's prebuffer, which the server fills again
    // after the stream ran dry; the boundary wrapped its 32-bit byte count to
    // 0, and the server played each fragment as it came, running dry again.)
    const snd_pcm_uframes_t threshold = startsHere ? buffer + 1 : buffer;
    alsaCheck(snd_pcm_sw_params_set_start_threshold(pcm, s, threshold), "snd_pcm_sw_params_set_start_threshold");
    alsaCheck(snd_pcm_sw_params_set_avail_min(pcm, s, period), "snd_pcm_sw_params_set_avail_min");
    alsaCheck(snd_pcm_sw_params(pcm, s), "snd_pcm_sw_params");

    setup.channels = channels;
    setup.rate = settled;
    setup.periodFrames = period;
    setup.bufferFrames = buffer;
    return setup;
}

// Prepares the stream again by `prepare` (a prepare, or a recovery, which
// prepares). A sound server's plugin opens a new stream on the server at each
// prepare, whose prebuffer (what the server waits for before it plays, and
// again after the stream ran dry) is the start threshold then: the threshold
// is a period for that moment, as the default the first stream was opened
// with, and out of reach again after (see setUp). Kept at the whole buffer, a
// stream kept a few periods ahead that ran dry once stayed silent until it
// was deepened to the buffer.
template <typename Prepare>
void reprepare(snd_pcm_t* pcm, bool startsHere, snd_pcm_uframes_t period, snd_pcm_uframes_t outOfReach,
               Prepare&& prepare) {
    snd_pcm_sw_params_t* s = nullptr;
    if (!startsHere || snd_pcm_sw_params_malloc(&s) < 0) {
        prepare();
        return;
    }
    SwParams sw(s);
    const bool lowered = snd_pcm_sw_params_current(pcm, s) == 0 &&
                         snd_pcm_sw_params_set_start_threshold(pcm, s, period) == 0 && snd_pcm_sw_params(pcm, s) == 0;
    prepare();
    if (lowered && snd_pcm_sw_params_set_start_threshold(pcm, s, outOfReach) == 0) snd_pcm_sw_params(pcm, s);
}

// The code of a call that was not answered: -ECANCELED where the calling
// thread gave it up because its work became moot (BoundedCalls::Cancel).
int unanswered(int code) { return BoundedCalls::cancelledHere() ? -ECANCELED : code; }

}  // namespace

void throwUnlessAnswered(BoundedCalls::Outcome open) {
    if (open == BoundedCalls::Outcome::refused) throw AlsaError("snd_pcm_open", unanswered(-EAGAIN));
    if (open == BoundedCalls::Outcome::givenUp) throw AlsaError("snd_pcm_open", unanswered(-ETIMEDOUT));
}

const char* pcmFormatName(PcmFormat f) { return snd_pcm_format_name(toAlsa(f)); }

int pcmFormatBytes(PcmFormat f) {
    switch (f) {
        case PcmFormat::S16_LE: return 2;
        case PcmFormat::S24_3LE: return 3;
        default: return 4;
    }
}

int pcmFormatBits(PcmFormat f) {
    switch (f) {
        case PcmFormat::S16_LE: return 16;
        case PcmFormat::S24_3LE:
        case PcmFormat::S24_LE: return 24;
        default: return 32;
    }
}

bool AlsaPcm::opensInPlace(const std::string& name) {
    silenceAlsaDiagnostics();
    return alsaPcmPeer(name).kernel;
}

BoundedCalls& AlsaPcm::callsOf(const std::string& name) {
    silenceAlsaDiagnostics();
    return BoundedCalls::of(alsaPcmPeer(name).key);
}

AlsaPcm AlsaPcm::open(const std::string& name, bool exclusive, bool nonBlocking, double timeoutSeconds) {
    silenceAlsaDiagnostics();
    int mode = nonBlocking ? SND_PCM_NONBLOCK : 0;
    if (exclusive) mode |= SND_PCM_NO_AUTO_RESAMPLE | SND_PCM_NO_AUTO_CHANNELS | SND_PCM_NO_AUTO_FORMAT;
    AlsaPcm out;
    out.name_ = name;
    const AlsaPcmPeer peer = alsaPcmPeer(name);
    out.calls_ = &BoundedCalls::of(peer.key);
    out.inPlace_ = peer.kernel;
    if (out.inPlace_) {
        snd_pcm_t* pcm = nullptr;
        alsaCheck(snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, mode), "snd_pcm_open");
        out.pcm_ = pcm;
        return out;
    }
    // A sound server that stopped answering would hold the open inside the
    // plugin's client library, past any quit: it is asked first, where a quit
    // can end the wait, and an open starts only once it answered.
    const auto begun = std::chrono::steady_clock::now();
    if (peer.server) throwUnlessAnswered(pulse::checkServer(peer.serverPath, *out.calls_, timeoutSeconds));
    timeoutSeconds -= std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    // One whose server stops after it answered is held inside the library:
    // the quit ends it by shutting the library's connection down.
    if (peer.server) out.server_ = peer.serverPath;
    const std::function<void()> libraryStop = out.libraryStop();
    // The open runs on a thread of its own, so that the caller can give up on it.
    // A sound server's client library starts its own thread in the open,
    // which carries every write to the server: it runs at the output
    // thread's priority, or a busy machine keeps it from a shallow stream
    // long enough to run the server dry.
    struct Attempt {
        std::mutex mutex;
        bool finished = false;
        bool abandoned = false;
        snd_pcm_t* pcm = nullptr;
        int rc = 0;
    };
    auto attempt = std::make_shared<Attempt>();
    BoundedCalls* calls = out.calls_;
    const auto outcome = out.calls_->call("Quavel.pcmOpen", timeoutSeconds, [attempt, name, mode, calls] {
        snd_pcm_t* pcm = nullptr;
        const bool raised = raiseToAudioPriority();
        const int rc = snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, mode);
        if (raised) dropAudioPriority();
        std::lock_guard lock(attempt->mutex);
        if (attempt->abandoned) {
            // Opened late: the server answers again. Said here, as no stream
            // of its own is left to say it when its stream was given up
            // (marked not answering) and this open was given up too.
            if (rc == 0) {
                snd_pcm_close(pcm);
                calls->answered(true);
            }
            return;
        }
        attempt->pcm = pcm;
        attempt->rc = rc;
        attempt->finished = true;
    }, libraryStop);
    if (outcome == BoundedCalls::Outcome::refused) throwUnlessAnswered(outcome);
    std::lock_guard lock(attempt->mutex);
    if (!attempt->finished) {
        attempt->abandoned = true;
        throwUnlessAnswered(BoundedCalls::Outcome::givenUp);
    }
    out.calls_->answered(true);
    alsaCheck(attempt->rc, "snd_pcm_open");
    out.pcm_ = attempt->pcm;
    return out;
}

std::function<void()> AlsaPcm::libraryStop() const {
    if (!server_) return {};
    return [server = *server_] { pulse::endConnections(server); };
}

bool AlsaPcm::bounded(const char* thread, double seconds, std::function<void(snd_pcm_t*)> step) {
    if (!pcm_) return false;
    timed_ = false;  // a start, hold, drop or recovery: the plugin asks the server its timing again
    // A card's own handle is answered by the kernel at once.
    if (inPlace_) {
        step(pcm_);
        return true;
    }
    struct Handover {
        std::mutex mutex;
        bool givenUp = false;
        bool returned = false;
        std::exception_ptr error;
    };
    auto handover = std::make_shared<Handover>();
    snd_pcm_t* pcm = pcm_;
    BoundedCalls* calls = calls_;
    const auto outcome = calls_->call(thread, seconds, [handover, pcm, calls, step = std::move(step)] {
        std::exception_ptr error;
        try {
            step(pcm);
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(handover->mutex);
        if (handover->givenUp) {
            snd_pcm_close(pcm);
            // Returned late: the server answers again (see open()).
            if (!error) calls->answered(true);
            return;
        }
        handover->returned = true;
        handover->error = error;
    }, libraryStop());
    if (outcome == BoundedCalls::Outcome::refused) {
        close();  // waits its turn among the calls under way
        return false;
    }
    std::lock_guard lock(handover->mutex);
    if (!handover->returned) {
        handover->givenUp = true;
        pcm_ = nullptr;
        return false;
    }
    calls_->answered(true);
    if (handover->error) std::rethrow_exception(handover->error);
    return true;
}

AlsaPcm::AlsaPcm(AlsaPcm&& other) noexcept
    : pcm_(std::exchange(other.pcm_, nullptr)),
      name_(std::move(other.name_)),
      calls_(other.calls_),
      server_(std::move(other.server_)),
      inPlace_(other.inPlace_),
      timed_(other.timed_),
      startsHere_(std::exchange(other.startsHere_, false)),
      bufferFrames_(other.bufferFrames_) {}

AlsaPcm& AlsaPcm::operator=(AlsaPcm&& other) noexcept {
    if (this != &other) {
        close();
        pcm_ = std::exchange(other.pcm_, nullptr);
        name_ = std::move(other.name_);
        calls_ = other.calls_;
        server_ = std::move(other.server_);
        inPlace_ = other.inPlace_;
        timed_ = other.timed_;
        startsHere_ = std::exchange(other.startsHere_, false);
        bufferFrames_ = other.bufferFrames_;
    }
    return *this;
}

AlsaPcm::~AlsaPcm() { close(); }

void AlsaPcm::close() {
    if (!pcm_) return;
    snd_pcm_t* pcm = std::exchange(pcm_, nullptr);
    if (inPlace_) {
        snd_pcm_close(pcm);
        return;
    }
    calls_->release("Quavel.pcmClose", kCallSeconds, [pcm] { snd_pcm_close(pcm); }, libraryStop());
}

PcmCapabilities AlsaPcm::capabilities(const std::vector<unsigned>& probeRates,
                                      const std::vector<PcmFormat>& probeFormats) const {
    PcmCapabilities caps;
    HwParams params = anyHwParams(pcm_);
    snd_pcm_hw_params_set_rate_resample(pcm_, params.get(), 0);
    snd_pcm_hw_params_get_channels_min(params.get(), &caps.channelsMin);
    snd_pcm_hw_params_get_channels_max(params.get(), &caps.channelsMax);
    int dir = 0;
    snd_pcm_hw_params_get_rate_min(params.get(), &caps.rateMin, &dir);
    snd_pcm_hw_params_get_rate_max(params.get(), &caps.rateMax, &dir);
    for (unsigned r : probeRates)
        if (snd_pcm_hw_params_test_rate(pcm_, params.get(), r, 0) == 0) caps.rates.push_back(r);
    for (PcmFormat f : probeFormats)
        if (snd_pcm_hw_params_test_format(pcm_, params.get(), toAlsa(f)) == 0) caps.formats.push_back(f);
    return caps;
}

PcmSetup AlsaPcm::configure(const std::vector<PcmFormat>& formats, unsigned channels, unsigned rate,
                            double periodSeconds, unsigned periods) {
    // Installing the params prepares the stream, which a sound server's
    // plugin waits for the server to answer.
    auto setup = std::make_shared<PcmSetup>();
    const bool startsHere = pcm_ && !inPlace_;
    startsHere_ = false;
    const bool done = bounded("Quavel.pcmSetUp", kOpenTimeoutSeconds,
                              [setup, formats, channels, rate, periodSeconds, periods, startsHere](snd_pcm_t* pcm) {
                                  *setup = setUp(pcm, formats, channels, rate, periodSeconds, periods, startsHere);
                              });
    if (!done) throw AlsaError("snd_pcm_prepare", unanswered(-ETIMEDOUT));
    startsHere_ = startsHere;
    bufferFrames_ = setup->bufferFrames;
    periodFrames_ = setup->periodFrames;
    return *setup;
}

unsigned AlsaPcm::nearestRate(unsigned rate) const {
    HwParams params = anyHwParams(pcm_);
    alsaCheck(snd_pcm_hw_params_set_rate_resample(pcm_, params.get(), 0), "snd_pcm_hw_params_set_rate_resample");
    unsigned settled = rate;
    alsaCheck(snd_pcm_hw_params_set_rate_near(pcm_, params.get(), &settled, nullptr),
              "snd_pcm_hw_params_set_rate_near");
    return settled;
}

long AlsaPcm::write(const void* frames, unsigned long count) {
    if (!pcm_) return -EBADFD;
    const long n = snd_pcm_writei(pcm_, frames, count);
    if (!startsHere_ || (n < 0 && n != -EAGAIN) || snd_pcm_state(pcm_) != SND_PCM_STATE_PREPARED) return n;
    // Started once its buffer holds all it can, as ALSA itself would have.
    if (n == long(count) && snd_pcm_avail_update(pcm_) != 0) return n;
    const int rc = start();
    return rc < 0 ? rc : n;
}

int AlsaPcm::start() {
    if (!pcm_) return -EBADFD;
    if (snd_pcm_state(pcm_) != SND_PCM_STATE_PREPARED) return 0;
    auto rc = std::make_shared<int>(0);
    if (!bounded("Quavel.pcmStart", kCallSeconds, [rc](snd_pcm_t* pcm) { *rc = snd_pcm_start(pcm); }))
        return -ETIMEDOUT;
    return *rc;
}

long AlsaPcm::queued() {
    if (!pcm_) return -EBADFD;
    const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm_);
    if (avail < 0) return long(avail);
    return std::max(0L, long(bufferFrames_) - long(avail));
}

long AlsaPcm::delay() {
    if (!pcm_) return -EBADFD;
    // A sound server's plugin knows its delay only once the stream runs (it
    // asks the server and interpolates); before, what is queued waits.
    if (snd_pcm_state(pcm_) != SND_PCM_STATE_RUNNING) return queued();
    auto frames = std::make_shared<snd_pcm_sframes_t>(0);
    auto rc = std::make_shared<int>(0);
    const auto read = [frames, rc](snd_pcm_t* pcm) { *rc = snd_pcm_delay(pcm, frames.get()); };
    if (inPlace_ || timed_) {
        read(pcm_);
    } else {
        // After a start, hold, drop or recovery the plugin asks the server its
        // timing again, and the first read waits for the answer: a server
        // that stopped meanwhile would hold it. Later reads are answered from
        // what it heard.
        if (!bounded("Quavel.pcmDelay", kCallSeconds, read)) return unanswered(-ETIMEDOUT);
        timed_ = true;
    }
    if (*rc < 0) return *rc;
    return std::max(0L, long(*frames));
}

int AlsaPcm::waitForRoom(int milliseconds, int wakeFd) {
    if (!pcm_) return 1;  // the next write reports it
    if (wakeFd < 0) return snd_pcm_wait(pcm_, milliseconds) == 0 ? 0 : 1;
    // The PCM's own descriptors and the wake, in one poll.
    const int count = snd_pcm_poll_descriptors_count(pcm_);
    if (count <= 0) return 1;
    std::vector<pollfd> fds(size_t(count) + 1);
    if (snd_pcm_poll_descriptors(pcm_, fds.data(), unsigned(count)) != count) return 1;
    fds[size_t(count)] = pollfd{wakeFd, POLLIN, 0};
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
        const int rc = ::poll(fds.data(), fds.size(), int(std::max<std::chrono::milliseconds::rep>(0, left.count())));
        if (rc < 0 && errno != EINTR) return 1;
        if (rc == 0 || fds[size_t(count)].revents != 0) return 0;
        if (rc < 0) continue;
        unsigned short revents = 0;
        if (snd_pcm_poll_descriptors_revents(pcm_, fds.data(), unsigned(count), &revents) < 0) return 1;
        if (revents & (POLLOUT | POLLERR | POLLHUP | POLLNVAL)) return 1;
        // A wake-up of the plugin's own that brings no room: waited for again.
    }
}

bool AlsaPcm::pause(bool on) {
    if (!pcm_) return false;
    if (on) {
        snd_pcm_hw_params_t* hw = nullptr;
        snd_pcm_hw_params_alloca(&hw);
        if (snd_pcm_hw_params_current(pcm_, hw) < 0 || !snd_pcm_hw_params_can_pause(hw)) return false;
        if (snd_pcm_state(pcm_) != SND_PCM_STATE_RUNNING) return false;
    } else if (snd_pcm_state(pcm_) != SND_PCM_STATE_PAUSED) {
        return false;
    }
    auto rc = std::make_shared<int>(-1);
    return bounded("Quavel.pcmPause", kCallSeconds, [rc, on](snd_pcm_t* pcm) { *rc = snd_pcm_pause(pcm, on ? 1 : 0); }) &&
           *rc == 0;
}

int AlsaPcm::recover(int err) {
    if (!pcm_) return err;
    auto rc = std::make_shared<int>(err);
    const bool startsHere = startsHere_;
    const snd_pcm_uframes_t period = periodFrames_, outOfReach = bufferFrames_ + 1;
    if (!bounded("Quavel.pcmRecover", kCallSeconds, [=](snd_pcm_t* pcm) {
            reprepare(pcm, startsHere, period, outOfReach, [&] { *rc = snd_pcm_recover(pcm, err, 1); });
        }))
        return -ETIMEDOUT;
    return *rc;
}

bool AlsaPcm::drop(bool prepareAgain, double seconds) {
    const bool startsHere = startsHere_;
    const snd_pcm_uframes_t period = periodFrames_, outOfReach = bufferFrames_ + 1;
    return bounded("Quavel.pcmDrop", seconds, [=](snd_pcm_t* pcm) {
        snd_pcm_drop(pcm);
        // A failed prepare is met by the next write, which reports it.
        if (prepareAgain) reprepare(pcm, startsHere, period, outOfReach, [pcm] { snd_pcm_prepare(pcm); });
    });
}

void AlsaPcm::answered(bool yes) {
    if (calls_ && !inPlace_) calls_->answered(yes);
}

int AlsaPcm::card() const {
    snd_pcm_info_t* info = nullptr;
    if (snd_pcm_info_malloc(&info) < 0) return -1;
    int card = -1;
    if (snd_pcm_info(pcm_, info) == 0) card = snd_pcm_info_get_card(info);
    snd_pcm_info_free(info);
    return card;
}

}  // namespace quavel
