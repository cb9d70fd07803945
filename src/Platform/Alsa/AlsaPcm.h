#pragma once
// Owner of one open ALSA playback PCM, with the hw-params steps the output
// path needs. Calls that can fail throw AlsaError naming the ALSA call.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/BoundedCalls.h"
#include "Platform/CallLimits.h"

typedef struct _snd_pcm snd_pcm_t;

namespace quavel {

// The sample formats the output writes, all little-endian and interleaved.
enum class PcmFormat { S16_LE, S24_3LE, S24_LE, S32_LE, FLOAT_LE };

const char* pcmFormatName(PcmFormat f);
int pcmFormatBytes(PcmFormat f);  // bytes per sample in memory
int pcmFormatBits(PcmFormat f);   // significant bits

// What a PCM accepts, probed from its hw params without configuring it.
struct PcmCapabilities {
    unsigned channelsMin = 0, channelsMax = 0;
    unsigned rateMin = 0, rateMax = 0;
    std::vector<unsigned> rates;      // those of the probed rates it accepts, in probe order
    std::vector<PcmFormat> formats;   // those of the probed formats it accepts
};

// The settled configuration after hw params were installed.
struct PcmSetup {
    PcmFormat format = PcmFormat::S16_LE;
    unsigned channels = 0;
    unsigned rate = 0;
    unsigned long periodFrames = 0;
    unsigned long bufferFrames = 0;
};

// An open (or the sound server's check before it) that did not finish:
// AlsaError of snd_pcm_open, -EAGAIN when refused (too many calls under way),
// -ETIMEDOUT when given up, -ECANCELED when the calling thread's wait was
// cancelled (BoundedCalls::Cancel). Nothing when it finished.
void throwUnlessAnswered(BoundedCalls::Outcome open);

class AlsaPcm {
public:
    // The longest an open may take: a plugin that connects to a sound server
    // which stopped answering would otherwise wait for it half a minute.
    static constexpr double kOpenTimeoutSeconds = limits::kDeviceOpenSeconds;
    // The longest a start, drop, pause, recovery or close is waited for. Past it the
    // call is left to finish on a thread of its own (see BoundedCalls), which
    // then closes the handle: this object is left empty. Calls on a card's
    // own device, which the kernel answers at once, run in place. The calls
    // to one card or sound server share a cap of threads and its "not
    // answering" mark (callsOf), whatever name reached it: a sound server
    // that stopped answering holds none of another's.
    static constexpr double kCallSeconds = limits::kDeviceCallSeconds;

    // A card's own device (hw, or plug over it): the kernel answers its open
    // and every call at once, so they run in place, never on a bounded thread.
    static bool opensInPlace(const std::string& name);
    // The calls of the card or sound server the PCM `name` ends in.
    static BoundedCalls& callsOf(const std::string& name);

    AlsaPcm() = default;
    // Opens a playback PCM. exclusive: ALSA's automatic resampling, format and
    // channel conversion are switched off. nonBlocking: calls return -EAGAIN
    // instead of waiting (an open of a busy device always fails at once). An
    // open still under way after timeoutSeconds fails with -ETIMEDOUT; it is
    // left to finish on a thread of its own, which closes what it opens. When
    // too many calls to this device are under way unanswered, it fails at
    // once with -EAGAIN. A card's own device opens in place (opensInPlace).
    static AlsaPcm open(const std::string& name, bool exclusive, bool nonBlocking = false,
                        double timeoutSeconds = kOpenTimeoutSeconds);
    AlsaPcm(AlsaPcm&& other) noexcept;
    AlsaPcm& operator=(AlsaPcm&& other) noexcept;
    AlsaPcm(const AlsaPcm&) = delete;
    AlsaPcm& operator=(const AlsaPcm&) = delete;
    ~AlsaPcm();

    // False when empty: never opened, closed, or given up on.
    explicit operator bool() const { return pcm_ != nullptr; }
    const std::string& name() const { return name_; }
    snd_pcm_t* handle() const { return pcm_; }

    PcmCapabilities capabilities(const std::vector<unsigned>& probeRates,
                                 const std::vector<PcmFormat>& probeFormats) const;
    // Installs hw and sw params: the first of `formats` the PCM accepts, the
    // channels, the rate (read back: the PCM may settle elsewhere when it
    // converts nothing), about periodSeconds per period and `periods` periods.
    // A sound server that does not answer the stream's set-up within
    // kOpenTimeoutSeconds fails it with snd_pcm_prepare -ETIMEDOUT.
    PcmSetup configure(const std::vector<PcmFormat>& formats, unsigned channels, unsigned rate,
                       double periodSeconds, unsigned periods);
    // The rate the PCM settles on when asked for `rate` with resampling off.
    unsigned nearestRate(unsigned rate) const;
    // Writes interleaved frames; returns frames written or a negative errno
    // (-EBADFD once empty). A stream starts once its buffer is full; on a
    // handle that is not a card's own the start is a bounded call, as a drop
    // is: one not answered in time gives the stream up (this object is left
    // empty) and the write returns -ETIMEDOUT.
    long write(const void* frames, unsigned long count);
    // Starts a stream that write() left prepared (on a handle that is not a
    // card's own, a bounded call as in write()): 0 when it runs (or was not
    // prepared), -ETIMEDOUT when it was given up, or a negative errno.
    int start();
    // Frames written and not yet taken by the device (a sound server's stream
    // buffer), or a negative errno (-EPIPE after an underrun). Never waits.
    long queued();
    // Frames until a frame written now is heard: the device's whole delay
    // (a sound server's sink included) while the stream runs, what is queued
    // while it does not; a negative errno when unknown. The first read after
    // a start, hold, drop or recovery of a stream that is not a card's own is
    // a bounded call as those are: -ETIMEDOUT when it was given up.
    long delay();
    // Waits at most `milliseconds` for room to write: 1 when there is room (or
    // an error the next write reports), 0 when the time ran out or `wakeFd`
    // (when not -1: an eventfd another thread writes to) became readable.
    int waitForRoom(int milliseconds, int wakeFd = -1);
    // Pauses a running stream where the device can (keeping what is queued),
    // or resumes a paused one; false when it cannot or did not answer in time.
    bool pause(bool on);
    // Recovers from an xrun or a suspend; returns 0 or the error it could not
    // recover (-ETIMEDOUT when the device did not answer in time).
    int recover(int err);
    // Drops what is queued (and prepares the stream again for the next write
    // when `prepareAgain`), waiting at most `seconds`; false when it was given up.
    bool drop(bool prepareAgain = false, double seconds = kCallSeconds);
    // The card or sound server took what the stream was given, or took
    // nothing for a long while: it is known to answer or not (see
    // BoundedCalls::answered). Nothing for a card's own device.
    void answered(bool yes);
    // Card index behind the PCM, -1 when it ends in no card.
    int card() const;
    // Closes the handle, waiting at most kCallSeconds for it.
    void close();

private:
    // Runs `step` on a thread of the bounded calls, at most `seconds`. When it
    // is given up (or refused) the handle goes with it, closed after it.
    // Returns whether the step ran in time; rethrows what it threw.
    bool bounded(const char* thread, double seconds, std::function<void(snd_pcm_t*)> step);

    // What ends a call held inside a sound server's client library (the
    // quit's drain runs it): none for a chain that ends in no server.
    std::function<void()> libraryStop() const;

    snd_pcm_t* pcm_ = nullptr;
    std::string name_;
    BoundedCalls* calls_ = nullptr;  // the calls of the card or server it ends in
    std::optional<std::string> server_;  // the socket of the sound server it ends in (empty: libpulse's own)
    bool inPlace_ = false;           // a card's own device (opensInPlace)
    bool timed_ = false;             // a delay was read since the last bounded call (see delay())
    bool startsHere_ = false;  // write() starts the stream, not snd_pcm_writei
    unsigned long bufferFrames_ = 0;  // as configured
    unsigned long periodFrames_ = 0;
};

}  // namespace quavel
