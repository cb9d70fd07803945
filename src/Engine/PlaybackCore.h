#pragma once
// The local playback engine. One decode thread, "Quavel.decode", executes the
// player's commands in order, opens each queue entry's decoder (through the
// local copy cache), has its DeviceSession configure the device and the output
// for it, applies ReplayGain, the Crossfade and the DSP chain, and writes
// 4096-frame chunks into the real-time ring that the output drains. Tracks of
// the same format follow each other gaplessly; a change of format drains the
// ring and reconfigures the output. A change of tone (the DSP chain, the
// tower's section in it, ReplayGain) takes back from the ring what the output
// has not reached yet and renders it again, from the same frame, out of the
// DryHistory. The player polls status() and the meters from its own thread.
//
// Thread rules: `lock_` guards the fields marked "shared"; it is held only for
// short copies, never around a decoder, cache, device or file call. The
// decode thread alone owns the fields below "decode thread".

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Crossfade.h"
#include "Engine/DSP/DSPProcessor.h"
#include "Engine/DeviceSession.h"
#include "Engine/DryHistory.h"
#include "Engine/OpenedTrack.h"
#include "Engine/OutputPort.h"
#include "Engine/Segment.h"
#include "Engine/TrackDecoder.h"
#include "Engine/TrackSource.h"
#include "Platform/AudioPriority.h"
#include "Platform/BoundedCalls.h"
#include "RealTime/quavel_rt.h"
#include "Records/EngineTypes.h"
#include "Records/Track.h"
#include "RealTime/RtOwners.h"

namespace quavel {

struct ReplayGain;

class PlaybackCore final {
public:
    using Command = CoreCommand;
    // Opens a local file's decoder; DecoderFactory::open in the program.
    using FileOpener = std::function<std::unique_ptr<TrackDecoder>(
        const std::string& path, DSDOutputMode mode, double dsdGainDB, const std::function<bool(double)>& dopAllowedRate)>;

    // What the engine works with; every empty member gets the program's own.
    struct Services {
        FileOpener openFile;
        std::optional<TrackSource> source;
        std::function<std::unique_ptr<OutputPort>(quavel_rt*)> makeOutput;
        // The output's speed-up of real time (tests and benchmarks); 1 plays in real time.
        double outputPace = 1.0;
        // While playing, a device that takes no audio for this long is said
        // to be waited for; generous, so a slow server start is no fault.
        double outputStallSeconds = limits::kOutputStallSeconds;
    };

    static constexpr int kChunkFrames = 4096;
    static constexpr int kMaxChannels = 32;
    // Audio buffered before the output starts: more than the output's first
    // fill (a sound server's 0.32 s buffer and a period), which it takes at once.
    static constexpr double kStartSeconds = 0.4;
    static constexpr double kIRWaitSeconds = 1.0;   // longest wait for an impulse response at a stream start
    static constexpr double kCrossfadeFlagSeconds = 15;
    // A change of tone is rendered from this far past the end of the output's
    // next period: room for the decode thread to write it before it is due
    // (an output whose device holds more than half a period waits for it).
    static constexpr double kRetuneMarginSeconds = 0.01;
    // Frames before that point the new chain runs over first, so its filters
    // are in their steady state where it is heard (at least kRetuneWarmFrames).
    static constexpr double kRetuneWarmSeconds = 0.1;
    static constexpr int kRetuneWarmFrames = 8192;
    // The old and the new rendering are crossfaded over this long where they meet.
    static constexpr double kRetuneSpliceSeconds = 0.005;
    // What was taken back is written again this far ahead of the output at
    // most, the rest as the output goes on: while a knob turns, each change
    // renders again only this much.
    static constexpr double kRetuneAheadSeconds = 0.5;
    // The history keeps this many frames more for the chain's latency (what
    // was decoded past the ring's write position); a longer latency only
    // shortens the warm-up.
    static constexpr int kLatencyHistoryFrames = 8192;

    PlaybackCore();
    explicit PlaybackCore(Services services);
    ~PlaybackCore();
    PlaybackCore(const PlaybackCore&) = delete;
    PlaybackCore& operator=(const PlaybackCore&) = delete;

    // Queues the command and wakes the decode thread; returns at once.
    void send(Command command);
    // A running output is rebuilt (a reconfigure command) only when the device,
    // exclusive use, rate switching or the DSD settings changed. A new chain
    // version or ReplayGain setting is heard within a period and
    // kRetuneMarginSeconds of the output's position.
    void setConfig(CoreConfig config);
    // The output chosen: the configuration names it from now on, a device
    // call under way for the one left is not waited for (the later choice
    // wins), and a running output moves to it. A configuration that names
    // another device chooses it too.
    void chooseDevice(std::optional<AudioDevice> device);
    // Replaces the queue the commands' indexes refer to; nothing else.
    void setQueue(std::vector<Track> queue);
    void setVolume(float volume, bool bitExact);

    // The position and the entry shown are those being heard: the output's
    // delay is taken off the frames rendered (as it is off the meters).
    // While the decode thread waits on a device call, a pause or resume sent
    // meanwhile shows at once.
    CoreStatus status() const;
    // The decode thread rests with nothing to play and no command waiting: the
    // status cannot change until the next command.
    bool idle() const;
    // Per-channel peaks (mean squares) of the frames heard since the last read
    // of the same kind, for min(max(channels, 1), 8) channels. Each read
    // resets what it returns.
    std::vector<float> peaks(int channels);
    std::vector<float> meanSquares(int channels);
    // Overwrites the first min(size, 8192) entries with the scope samples that
    // end at the frame being heard (heardFrame), as the position and meters do.
    void copyScope(std::vector<float>& into) const;

    // Ends the decode thread (waiting a bounded time for it), then stops the
    // output, releases exclusive use and gives devices back their first rates.
    void shutdown();

private:
    using Opened = OpenedTrack;
    // Thrown out of an open when a command arrived while a copy was awaited.
    struct Interrupted {};

    static void* threadMain(void* self);
    void run();
    void step();  // one pass of the decode loop
    // The top of the decode thread caught `what`, which no step handled.
    void failedAtTop(const std::string& what);

    // Commands (PlaybackCore.cpp).
    void processCommands();
    void execute(const Command& command);
    void play(int index, double at);
    void startTrack(int index, const Track& track, double at, const CoreConfig& cfg);
    void seekInPlace(double seconds);
    void stopAll();
    // The output device cannot be opened: playback stops, and the status
    // stays on the entry that was to play (nothing playing), so that Play
    // tries it again once another output is chosen.
    void stopAt(const Opened& opened, int index, int64_t offset);
    // What the user reads then: which output failed and what to do, and
    // ALSA's own words on the next line.
    static std::string unavailableText(const OutputError& error, const CoreConfig& cfg);
    // The output's device took no audio for a while, or said it is gone and
    // was not stopped within a moment: playback stops at the
    // entry being heard, where it was, and says so. False when it takes audio.
    bool stoppedOnStall();
    // Playback stopped on an output given up because it did not answer a
    // call in time goes on from the position shown once it answers again,
    // unless a command came first; on another output chosen meanwhile, at
    // once. False while it does not answer, and when it did not answer again.
    bool reopenedAfterStall();
    // A call to `output` was not answered in time (a sound server that
    // stopped), whatever command met it: playback stands where the status
    // shows it, the status says that the output is waited for, and
    // reopenedAfterStall() goes on. Decode thread. `entry` is the entry and
    // place a start asked for when it met the output before any of it was
    // shown (its open was given up), which the status cannot tell.
    struct Asked {
        int index = 0;
        double at = 0;
    };
    void waitForOutput(const OutputState& output, std::optional<Asked> entry = std::nullopt);
    // The output waited for is no longer (a command, another output, its answer).
    void waitOver();
    // The status says that the output is waited for from the moment a call
    // to it was given up, before playback stops where it stands.
    void showWaiting();
    // What is waited for when an attempt to play `cfg`'s device met an open not answered.
    static OutputState attempted(const CoreConfig& cfg);
    // The status says that an output that takes no audio is waited for,
    // unless it says so already. lock_ held.
    void sayWaiting(const OutputState& output);
    // Playback ended or went elsewhere: the wait said is over, and what it
    // said goes unless something was said since. lock_ held.
    void endWait();
    // The output lost its stream while paused: once Play came, playback goes
    // on from the position shown on a stream opened afresh (or says why it
    // cannot). False when it did not, or while still paused.
    bool reopenedAfterLoss();
    // The output thread's news (OutputUnit::onEvent): a thread that failed
    // wakes the decode thread; an output waited for says so; sound going
    // clears the error of an output.
    void outputEvent(OutputEvent event);
    // The output plays out what its device holds and stops (DeviceSession::
    // finish); false when a command came first.
    bool finishOutput();
    // Playback stops at the entry being heard, at the frame last rendered, the
    // queue kept: Play goes on from there.
    void stopAtHeard();
    void report(std::string text);
    // An error about the output `deviceUID`: it goes once another output plays.
    void reportAbout(const std::string& deviceUID, std::string text);
    // The output `failedUID` failed to open or start after another was
    // chosen: the later choice wins, and the failure of an output the user
    // left is no news. Playback goes on at entry `index`, `at` seconds in, on
    // the chosen output, unless a command waits that decides otherwise. False
    // while `failedUID` is still the chosen output, unless a newer command
    // gave the attempt up (its failure is no news either).
    bool goesOnElsewhere(const std::string& failedUID, int index, double at);
    bool overridingCommandPending();
    void runPendingPauses();
    // The pause or resume asked last and not taken up yet, unless another
    // command waits after it. lock_ held.
    std::optional<bool> pauseAsked() const;
    CoreConfig configCopy() const;
    // The configuration an attempt to play starts from; a cancel of device
    // calls fired before it is spent, unless a command waits. lock_ not held.
    CoreConfig attemptConfig();
    // Clears the cancel of device calls unless a command other than a pause
    // waits, or the thread ends. lock_ held.
    void spendCancel();
    // Puts `device` in the configuration, cancelling the calls to the one
    // left; true when a running output must move to it. lock_ held.
    bool takeDevice(std::optional<AudioDevice> device);
    std::optional<Track> queueEntry(int index) const;
    void wake();
    void setResting(bool resting);
    // Sleeps until woken, or at most `seconds` when given.
    void waitForWake(std::optional<double> seconds);
    // Decodes one chunk into the ring, or ends the track (a crossfade partner
    // takes over). While frames taken back by a change of tone wait, writes
    // them again instead.
    void writeChunk();
    // Writes up to a chunk of the frames taken back, rendered again from the history.
    void rewriteChunk();
    // Frames decoded before a change of tone are still to be rendered again.
    bool rewritePending() const { return streamWritten_ + dspLead_ < liveFrame_; }
    // Frames taken back wait, and the output has kRetuneAheadSeconds before it.
    bool rewriteAheadEnough() const;
    // A change of tone: the settings played with become the current ones, and
    // what the output has not reached is taken back to be rendered again.
    void retune();
    // A change of tone is asked (any thread): the decode thread runs at
    // urgentPriority() until it wrote the change again ahead of the output,
    // so that a busy machine does not keep it from a CPU meanwhile (the
    // output would play the old rendering on until it gets one).
    void hurry();
    // The change is written ahead of the output, or nothing is to be written
    // again: back to the decode thread's own priority, unless another change
    // was asked meanwhile. Decode thread.
    void unhurry();
    // The frame the output fixed the cut asked of it at (it reads nothing past
    // it until the cut is finished, and moves it on while it is not claimed);
    // nothing when it never did (the request is withdrawn).
    std::optional<int64_t> awaitCut();
    // Runs the chain over the history's frames [from, at); returns the frame
    // after the last one it ran over.
    int64_t warmUp(int64_t from, int64_t at);
    // Writes rendered frames from streamWritten_ on, mixed with the taken-back
    // rendering where the two meet.
    void writeFloats(float* frames, int64_t count);
    // Runs the chain over `frames` frames in scratch_ (the stream's frames
    // from streamWritten_ + dspLead_ on) and writes what it gives from
    // streamWritten_ on: while its latency is not yet filled, its first
    // outputs lie before that and are dropped.
    void writeRendered(int64_t frames);
    // The end of a stream (no next entry, or a change of format): silence
    // through the chain brings out the frames its latency still holds. False
    // while the ring has no room for all of them yet (the next pass goes on).
    bool flushDSP();
    // Frames of room the decode thread waits for before it decodes again.
    double refillFrames() const;
    // The longest wait for that room; nothing while the output takes nothing
    // (paused, or not running).
    std::optional<double> secondsUntilRoom() const;
    // The output took a period: wakes the decode thread once the room it waits for is there.
    void periodTaken();

    // Opening and output (PlaybackCoreOutput.cpp).
    Opened openDecoder(const Track& track, const CoreConfig& cfg);
    // The active file was rewritten in place (a tagger saving into it): once
    // the rewrite has come to rest it is opened again and read on from the
    // frame after the last one written, and one that cannot be opened then is
    // reported and passed over as any entry. True when the file changed (the
    // pass then reads nothing more of the old decoder).
    bool rewrittenInPlace();
    // The device session configured for `opened`, which is reopened as PCM
    // (and `offset` moved to the same time) where the output refuses DoP; the
    // output state published.
    void configureOutput(Opened& opened, const CoreConfig& cfg, int64_t& offset);
    // False when the output cannot start: playback stopped where it was, and said so.
    bool startOutput();
    void replaceRing(double rate, int channels);
    void resetStream();
    // The DSP chain of the settings played with, for the active track; null
    // when it would change nothing (empty, or DoP). Made anew at a stream's
    // start, waiting briefly for an impulse response, and by a change of tone.
    DSPProcessor* currentDSP(int channels);
    void makeDSP(double rate, int channels, double irWaitSeconds);
    // Frames by which the current chain's output lags its input.
    int dspLatency() const { return dsp_ && !dsp_->isEmpty() ? dsp_->latency() : 0; }
    // Runs the chain over `frames` frames of scratch_; returns how many of its
    // first outputs lie before streamWritten_ (see writeRendered).
    int64_t dspStep(int64_t frames);

    // Transitions and status (PlaybackCoreTransitions.cpp).
    Segment segmentFor(const Opened& opened, int index, int64_t start, int64_t offset, bool crossfade) const;
    void appendSegment(Segment segment);
    // The stream frame being heard (any thread).
    int64_t heardFrame() const;
    // Makes `opened` the one track being heard from `offset` on, after a new
    // start or a drained change of format; `handoff` tells the status it followed
    // the previous track. Decode thread.
    void installActive(Opened opened, int index, int64_t offset, bool handoff);
    void handleEndOfTrack();
    // The stream written so far was heard (or never will be); false when a
    // command or a change of tone came first.
    bool waitPlayedOut();
    void prefetchAfter(int index);
    void maybeBeginCrossfade(const CoreConfig& cfg);
    // The outgoing track ended during a fade: the incoming one is heard alone.
    void promotePartner();
    static bool compatible(const TrackDecoder& a, const TrackDecoder& b);

    FileOpener openFile_;
    TrackSource source_;
    const double outputPace_;  // the output's speed-up of real time (tests)

    // Shared, guarded by lock_.
    mutable std::mutex lock_;
    std::vector<Command> pending_;
    std::vector<Track> queue_;
    CoreConfig config_;
    std::vector<Segment> segments_;
    OutputState sharedOutput_;
    bool sharedPlaying_ = false;
    bool sharedPaused_ = false;
    ErrorSerial errors_;
    std::optional<std::string> errorDevice_;  // the output the error is about
    std::optional<std::string> waitSaid_;     // what was said of an output waited for
    bool sharedWaited_ = false;               // waitedOutput_ is set
    int64_t sharedClips_ = 0;
    std::vector<std::string> sharedDSP_;
    bool sharedHandoff_ = false;
    std::optional<std::string> sharedLoading_;
    bool exiting_ = false;
    bool resting_ = false;  // the decode thread sleeps until a command comes
    // Gives up the decode thread's device calls (an open that hangs): fired,
    // under lock_, by a command other than a pause, the choice of another
    // output and the end; spent as the thread takes up what came.
    BoundedCalls::Cancel cancel_;
    // Replaced by the decode thread under the lock, so status() never reads a freed ring.
    RingBuffer ring_;

    // Wakes the decode thread for a command, a seek or the end; a flag rather
    // than a count, since one pass takes every waiting command.
    std::mutex wakeMutex_;
    std::condition_variable wakeChanged_;
    bool woken_ = false;
    // The decode thread waits for room in the ring; the output's thread wakes it.
    std::atomic<bool> roomWanted_{false};
    // The tone settings changed since the decode thread last looked.
    std::atomic<bool> retuneWanted_{false};
    // The decode thread waits for the output to fix a cut: the output's next
    // period wakes it (it fixes the cut at the period's start).
    std::atomic<bool> cutWaited_{false};
    // Taken for setting retuneWanted_ with the decode thread's priority
    // (hurry) and for putting it back (unhurry): a change asked while it is
    // put back raises it again. Held only around those calls, which never wait.
    std::mutex urgencyLock_;
    bool urgent_ = false;  // the decode thread runs at urgentPriority()
    // The decode thread waits for the output to go on before it writes more of
    // what it took back.
    std::atomic<bool> rewriteWaiting_{false};
    // The decode thread waits for the stream's last frames to be rendered.
    std::atomic<bool> playingOut_{false};
    RtState rt_;
    // Made once with the real-time state; its volume calls run on any thread,
    // the rest on the decode thread.
    std::unique_ptr<DeviceSession> session_;

    pthread_t thread_{};
    bool threadStarted_ = false;
    bool threadJoined_ = false;
    bool shutDown_ = false;
    std::mutex doneMutex_;
    std::condition_variable doneChanged_;
    bool threadDone_ = false;

    // Decode thread.
    ThreadPriority ordinary_;  // its priority at its start (its creator's), and when no change is urgent
    std::optional<OutputState> waitedOutput_;  // given up for not answering, waited for (see reopenedAfterStall)
    std::optional<Asked> waitedEntry_;         // what a start given up so asked, shown nowhere
    double ringRate_ = 0;
    int ringChannels_ = 0;
    std::optional<Opened> active_;
    int activeIndex_ = -1;
    float activeRG_ = 1.0f;
    Crossfade crossfade_{size_t(kChunkFrames) * kMaxChannels};
    // The settings what is in the ring was rendered with (the chain and
    // ReplayGain of the configuration); the rest of it is not used.
    CoreConfig tone_;
    std::unique_ptr<DSPProcessor> dsp_;
    double dspRate_ = 0;
    int dspChannels_ = 0;
    int64_t streamWritten_ = 0;  // the ring's write position
    // The stream frame the decoders deliver next; past streamWritten_ while
    // frames taken back wait to be written again.
    int64_t liveFrame_ = 0;
    // Frames the current chain was given past streamWritten_: its latency
    // once it is filled (its output then lines up with the stream), less
    // while a new chain fills it; a chain given silence at a stream's end
    // runs past liveFrame_.
    int64_t dspLead_ = 0;
    DryHistory history_;
    // The taken-back rendering of the first frames written again.
    std::vector<float> spliceOld_;
    int64_t spliceAt_ = 0;
    int64_t spliceFrames_ = 0;
    bool needsStart_ = false;
    std::vector<float> scratch_;
    std::vector<int32_t> intScratch_;
};

}  // namespace quavel
