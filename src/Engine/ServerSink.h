#pragma once
// A stream on a sound server over its own protocol (a device whose ALSA PCM
// is the server's plugin): opened at the stream's rate and format, which the
// server takes as they are, as the plugin did (packed 24-bit samples in
// 32-bit containers, the same values). The server queues a deep buffer
// against a busy machine, and starts again after it ran dry once it holds
// that buffer again, which the output writes at once from its ring, so a
// stream late for a while is silent hardly longer; what it queued and has
// not played can be written again (rewind()), and what its sink rendered
// ahead where that sink takes it back, so that a change made in the render
// is heard as soon as on a shallow one.

#include <memory>
#include <optional>
#include <string>

#include "Engine/DeviceBackend.h"

namespace quavel {

namespace pulse {
class PulseOutput;
}

class ServerSink final : public PcmSink {
public:
    // Connects to `server` ("" for the environment's) and opens a stream on
    // its sink `sink` ("" for its default), shown as the ALSA PCM `pcmName`.
    // Throws AlsaError ("snd_pcm_open" when the server cannot be had,
    // "snd_pcm_hw_params" when it refuses the format).
    ServerSink(const std::string& server, const std::string& sink, const std::string& pcmName,
               const SinkRequest& request);
    // The same on a thread of its own, among the calls to the server the PCM
    // `pcmName` reaches (AlsaPcm::callsOf), as an ALSA open is: its caller
    // can give up on it (a cancel, or kDeviceOpenSeconds), and one given up
    // closes what it opened when it ends. Throws as the constructor does
    // ("snd_pcm_open" when given up: -ETIMEDOUT, -ECANCELED after a cancel).
    static std::unique_ptr<PcmSink> open(const std::string& server, const std::string& sink,
                                         const std::string& pcmName, const SinkRequest& request);
    ~ServerSink() override;

    const PcmSetup& setup() const override { return setup_; }
    long write(const void* frames, unsigned long count) override;
    int start() override;
    long queued() override;
    long rewritable() override;
    long delay() override;
    int recover(int err) override;
    int waitForRoom(int milliseconds, int wakeFd) override;
    bool hold(bool on) override;
    bool drop() override;
    bool dropWithin(double seconds) override;
    void abandon() override;
    bool pacesItself() const override { return true; }
    bool serverPaced() const override { return true; }
    std::string pcmName() const override { return pcmName_; }
    bool rewrites() const override { return rewrites_; }
    void rewind(unsigned long frames) override;

private:
    std::unique_ptr<pulse::PulseOutput> server_;
    PcmSetup setup_;
    std::string pcmName_;
    size_t frameBytes_ = 0;
    bool rewrites_ = false;       // what the server queued can be written again (rewind())
    size_t back_ = 0;             // bytes the next write lands before the end of what was written
    // Bytes of what was written before past the end of what was written
    // since: the rest of a rewrite, which the next writes land on.
    size_t ahead_ = 0;
    unsigned long unplayed_ = 0;  // frames written since the stream started or was dropped
    bool ending_ = false;         // the stream plays out its end (start())
    bool going_ = false;          // let go since it was opened held
    // Lets the stream go, once: it holds all the server asks for, or its end.
    void go();
    // Frames of the next `count` written that a rewrite would land where the
    // server plays them within half a period: passed over.
    unsigned long passedOver(unsigned long count);
    // Frames a write may take where the sink takes back what it rendered, the
    // server's room being `room`.
    unsigned long rewriteRoom(unsigned long room);
    // The next write lands where the server read past (on what its sink rendered ahead).
    bool landsPlayed();
    // What is left to play, from the client library's `estimate`.
    long unplayed(long estimate);
    // The same of an estimate in bytes (none before the server's first answer).
    long unplayedFrames(std::optional<size_t> bytes);
};

}  // namespace quavel
