#include "Platform/Alsa/AlsaPcm.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "Platform/Alsa/AlsaError.h"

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

}  // namespace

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

AlsaPcm AlsaPcm::open(const std::string& name, bool exclusive, bool nonBlocking, double timeoutSeconds) {
    silenceAlsaDiagnostics();
    int mode = nonBlocking ? SND_PCM_NONBLOCK : 0;
    if (exclusive) mode |= SND_PCM_NO_AUTO_RESAMPLE | SND_PCM_NO_AUTO_CHANNELS | SND_PCM_NO_AUTO_FORMAT;
    // The open runs on a thread of its own, so that the caller can give up on it.
    struct Attempt {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool abandoned = false;
        snd_pcm_t* pcm = nullptr;
        int rc = 0;
    };
    auto attempt = std::make_shared<Attempt>();
    try {
        std::thread([attempt, name, mode] {
            snd_pcm_t* pcm = nullptr;
            const int rc = snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, mode);
            std::lock_guard lock(attempt->mutex);
            if (attempt->abandoned) {
                if (rc == 0) snd_pcm_close(pcm);
                return;
            }
            attempt->pcm = pcm;
            attempt->rc = rc;
            attempt->finished = true;
            attempt->done.notify_all();
        }).detach();
    } catch (const std::system_error& e) {
        throw AlsaError("snd_pcm_open", -e.code().value());
    }
    std::unique_lock lock(attempt->mutex);
    if (!attempt->done.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] { return attempt->finished; })) {
        attempt->abandoned = true;
        throw AlsaError("snd_pcm_open", -ETIMEDOUT);
    }
    alsaCheck(attempt->rc, "snd_pcm_open");
    AlsaPcm out;
    out.pcm_ = attempt->pcm;
    out.name_ = name;
    return out;
}

AlsaPcm::AlsaPcm(AlsaPcm&& other) noexcept
    : pcm_(std::exchange(other.pcm_, nullptr)), name_(std::move(other.name_)) {}

AlsaPcm& AlsaPcm::operator=(AlsaPcm&& other) noexcept {
    if (this != &other) {
        close();
        pcm_ = std::exchange(other.pcm_, nullptr);
        name_ = std::move(other.name_);
    }
    return *this;
}

AlsaPcm::~AlsaPcm() { close(); }

void AlsaPcm::close() {
    if (pcm_) snd_pcm_close(pcm_);
    pcm_ = nullptr;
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
    HwParams params = anyHwParams(pcm_);
    snd_pcm_hw_params_t* p = params.get();
    alsaCheck(snd_pcm_hw_params_set_rate_resample(pcm_, p, 0), "snd_pcm_hw_params_set_rate_resample");
    alsaCheck(snd_pcm_hw_params_set_access(pcm_, p, SND_PCM_ACCESS_RW_INTERLEAVED),
              "snd_pcm_hw_params_set_access");
    PcmSetup setup;
    int rc = -EINVAL;
    for (PcmFormat f : formats) {
        rc = snd_pcm_hw_params_set_format(pcm_, p, toAlsa(f));
        if (rc == 0) {
            setup.format = f;
            break;
        }
    }
    alsaCheck(rc, "snd_pcm_hw_params_set_format");
    alsaCheck(snd_pcm_hw_params_set_channels(pcm_, p, channels), "snd_pcm_hw_params_set_channels");
    unsigned settled = rate;
    alsaCheck(snd_pcm_hw_params_set_rate_near(pcm_, p, &settled, nullptr), "snd_pcm_hw_params_set_rate_near");
    // The buffer first and the periods cut from what the device allows, so a
    // device with a small buffer gets shorter periods rather than fewer.
    if (periods < 1) periods = 1;
    snd_pcm_uframes_t buffer =
        std::max<snd_pcm_uframes_t>(std::lround(settled * periodSeconds * periods), snd_pcm_uframes_t(16) * periods);
    alsaCheck(snd_pcm_hw_params_set_buffer_size_near(pcm_, p, &buffer), "snd_pcm_hw_params_set_buffer_size_near");
    snd_pcm_uframes_t period = std::max<snd_pcm_uframes_t>(buffer / periods, 16);
    alsaCheck(snd_pcm_hw_params_set_period_size_near(pcm_, p, &period, nullptr),
              "snd_pcm_hw_params_set_period_size_near");
    alsaCheck(snd_pcm_hw_params(pcm_, p), "snd_pcm_hw_params");
    snd_pcm_hw_params_get_rate(p, &settled, nullptr);
    snd_pcm_hw_params_get_period_size(p, &period, nullptr);
    snd_pcm_hw_params_get_buffer_size(p, &buffer);

    snd_pcm_sw_params_t* s = nullptr;
    alsaCheck(snd_pcm_sw_params_malloc(&s), "snd_pcm_sw_params_malloc");
    SwParams sw(s);
    alsaCheck(snd_pcm_sw_params_current(pcm_, s), "snd_pcm_sw_params_current");
    // Start once a full buffer is queued, so the first period cannot run dry.
    alsaCheck(snd_pcm_sw_params_set_start_threshold(pcm_, s, buffer), "snd_pcm_sw_params_set_start_threshold");
    alsaCheck(snd_pcm_sw_params_set_avail_min(pcm_, s, period), "snd_pcm_sw_params_set_avail_min");
    alsaCheck(snd_pcm_sw_params(pcm_, s), "snd_pcm_sw_params");

    setup.channels = channels;
    setup.rate = settled;
    setup.periodFrames = period;
    setup.bufferFrames = buffer;
    return setup;
}

unsigned AlsaPcm::nearestRate(unsigned rate) const {
    HwParams params = anyHwParams(pcm_);
    alsaCheck(snd_pcm_hw_params_set_rate_resample(pcm_, params.get(), 0), "snd_pcm_hw_params_set_rate_resample");
    unsigned settled = rate;
    alsaCheck(snd_pcm_hw_params_set_rate_near(pcm_, params.get(), &settled, nullptr),
              "snd_pcm_hw_params_set_rate_near");
    return settled;
}

long AlsaPcm::write(const void* frames, unsigned long count) { return snd_pcm_writei(pcm_, frames, count); }

int AlsaPcm::waitForRoom(int milliseconds) {
    const int rc = snd_pcm_wait(pcm_, milliseconds);
    return rc == 0 ? 0 : 1;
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
    return snd_pcm_pause(pcm_, on ? 1 : 0) == 0;
}

void AlsaPcm::prepare() { alsaCheck(snd_pcm_prepare(pcm_), "snd_pcm_prepare"); }

int AlsaPcm::recover(int err) { return snd_pcm_recover(pcm_, err, 1); }

void AlsaPcm::drop() {
    if (pcm_) snd_pcm_drop(pcm_);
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
