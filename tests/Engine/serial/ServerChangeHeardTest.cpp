// A change made while a track plays through a sound server, as the listener
// hears it: a private PulseAudio whose pipe sink runs on the system's clock
// in the stream's own format and rate (so what it renders is the stream's
// frames as they are), recorded by a process of its own. The program reaches
// it by the desktop's default route: the server's own protocol, or ALSA's
// plug over the server's plugin. Each change must be heard soon after it is
// asked, the music going on: every frame of the file heard once, in order,
// exact up to the change and as the change computes after it.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QTest>
#include <gtest/gtest.h>

#include "Engine/DSP/DSPProcessor.h"
#include "Engine/DecoderFactory.h"
#include "Engine/DeviceLayer.h"
#include "Engine/PlaybackCore.h"
#include "ChangeWhilePlaying.h"
#include "support/AlsaCaptureDevices.h"
#include "support/AudioFixtures.h"
#include "support/PipeSinkRecording.h"
#include "support/PrivatePulse.h"
#include "support/SchedulerWaits.h"
#include "support/TestEnvironment.h"

using namespace quavel;
using namespace quavel::test;

namespace {

enum class Source { flac16, flac24, flac32, wav32, mp3, aac };
enum class Change { volume, preset, tower, replayGain, seek };
enum class Route { protocol, plug };

struct Case {
    Source source;
    int rate;
    Change change;
    Route route;
    // The pipe sink cannot take back what it rendered; the null sink renders
    // far ahead and takes back what is written over (recorded from its monitor).
    SinkKind sink = SinkKind::pipe;
};

struct SourceKind {
    const char* name;
    int bits;            // of the file's samples (16 for the lossy ones' input)
    const char* sample;  // what the sink renders: what the program sends the server for it
    int bytes;           // of one sample there
    const char* extension;
    bool lossy = false;
};

SourceKind kindOf(Source s) {
    switch (s) {
        case Source::flac16: return {"16-bit FLAC", 16, "s16le", 2, "flac"};
        case Source::flac24: return {"24-bit FLAC", 24, "s24-32le", 4, "flac"};
        case Source::flac32: return {"32-bit FLAC", 32, "s32le", 4, "flac"};
        // FFmpeg decodes a WAV of 32-bit integers to floats: a float stream.
        case Source::wav32: return {"32-bit WAV", 32, "float32le", 4, "wav"};
        case Source::mp3: return {"MP3", 16, "float32le", 4, "mp3", true};
        case Source::aac: return {"AAC", 16, "float32le", 4, "m4a", true};
    }
    return {};
}

const char* nameOf(Change c) {
    switch (c) {
        case Change::volume: return "volume to one half";
        case Change::preset: return "DSP preset";
        case Change::tower: return "tower EQ";
        case Change::replayGain: return "ReplayGain on";
        case Change::seek: return "seek";
    }
    return "";
}

std::string describe(const Case& c) {
    return std::string(kindOf(c.source).name) + " at " + std::to_string(c.rate) + " Hz, " + nameOf(c.change) +
           (c.route == Route::protocol ? ", the server's protocol" : ", ALSA's plug") +
           (c.sink == SinkKind::null ? ", a null sink" : "");
}

constexpr int kChannels = 2;
constexpr double kSeconds = 2.0;     // the file's length
constexpr double kChangeAt = 0.6;    // position shown when the change is asked
constexpr double kSeekTo = 1.2;      // where the seek goes
// Seconds from the ask to the change heard, at most, on either route. By
// the server's protocol what it queued is written again from half a period
// past what it reads, at once (a chain's change is cut a period and a margin
// further, the seek's frame follows a drop); a loaded machine may add a
// scheduling delay or two. Through ALSA's plug nothing is written again (the
// server's ALSA plugin cannot take back what it queued): the stream is kept
// three periods of 20 ms deep, deeper for a while after it ran dry or
// answered late, and a change is heard after them. After a hole (its feeder
// away longer than it lasted: a busy machine) it is kept up to eight periods
// (0.16 s) ahead for five minutes, and a change is heard that much later.
double heardWithin(const Case& c, size_t holesBefore) {
    return c.route == Route::plug && holesBefore > 0 ? 0.25 : 0.15;
}
// After the change: what a volume ramp or a chain's splice takes, not judged
// sample by sample (but for holes).
constexpr double kSettleSeconds = 0.25;
constexpr double kReplayGainDB = -6;  // the track's

// A file of noise of the source's kind; its frames as the program's own decoder reads them.
std::string makeSource(const std::string& dir, const Case& c, double seconds = kSeconds) {
    const SourceKind kind = kindOf(c.source);
    const std::string wav = makeNoiseWav(dir, "noise.wav", c.rate, kind.bits, int64_t(seconds * c.rate));
    const std::string path = dir + "/music." + kind.extension;
    switch (c.source) {
        case Source::flac16:
        case Source::flac24:
        case Source::flac32: runOk("flac", {"-s", "-f", "-o", path, wav}); break;
        case Source::wav32: runOk("sox", {wav, path}); break;
        case Source::mp3: runOk("ffmpeg", {"-v", "error", "-y", "-i", wav, "-c:a", "libmp3lame", "-b:a", "256k", path}); break;
        case Source::aac: runOk("ffmpeg", {"-v", "error", "-y", "-i", wav, "-c:a", "aac", "-b:a", "256k", path}); break;
    }
    return path;
}

// Integer samples exactly (32-bit ones are not exact as floats), full scale 1.
std::vector<double> decoded(const std::string& path) {
    auto decoder = DecoderFactory::open(path, DSDOutputMode::pcm88, 0, [](double) { return false; });
    std::vector<double> out;
    std::vector<float> chunk(4096 * kChannels);
    std::vector<int32_t> ints(4096 * kChannels);
    const bool integers = decoder->deliversIntegers();
    for (;;) {
        const int64_t n = integers ? decoder->readInt(ints.data(), 4096) : decoder->read(chunk.data(), 4096);
        if (n <= 0) break;
        for (int64_t i = 0; i < n * kChannels; ++i)
            out.push_back(integers ? double(ints[size_t(i)]) / 2147483648.0 : double(chunk[size_t(i)]));
    }
    return out;
}

// The recording's samples, full scale 1.
std::vector<double> samplesOf(const std::string& recording, const SourceKind& kind) {
    std::vector<double> out(recording.size() / size_t(kind.bytes));
    for (size_t i = 0; i < out.size(); ++i) {
        const char* p = recording.data() + i * size_t(kind.bytes);
        if (kind.bytes == 2) {
            int16_t v = 0;
            std::memcpy(&v, p, 2);
            out[i] = double(v) / 32768.0;
        } else if (std::string(kind.sample) == "s24-32le") {
            uint32_t v = 0;
            std::memcpy(&v, p, 4);
            out[i] = double(int32_t(v << 8) >> 8) / 8388608.0;
        } else if (std::string(kind.sample) == "s32le") {
            int32_t v = 0;
            std::memcpy(&v, p, 4);
            out[i] = double(v) / 2147483648.0;
        } else {
            float v = 0;
            std::memcpy(&v, p, 4);
            out[i] = double(v);
        }
    }
    return out;
}

DSPChain presetChain() {
    DSPModule preamp = DSPModule::make(DSPKind::preamp);
    preamp.gainDB = -6;
    DSPModule eq = DSPModule::make(DSPKind::eq);
    eq.bands = {EQBand{}};
    eq.bands[0].frequency = 1000;
    eq.bands[0].gainDB = 3;
    eq.bands[0].q = 1.0;
    DSPChain chain;
    chain.modules = {preamp, eq};
    return chain;
}

DSPChain towerChain() {
    DSPChain chain;
    chain.modules = {};
    TowerTone tone;
    tone.bass = -6;
    tone.treble = -3;
    tone.left[4] = -4;
    chain.tower = tone;
    return chain;
}

// What the change makes of the file's frames from the change on (the seek
// aside), in floats as the engine computes it.
std::vector<double> changed(const std::vector<double>& ref, const Case& c) {
    std::vector<float> out(ref.begin(), ref.end());
    if (c.change == Change::volume || c.change == Change::replayGain) {
        const auto gain = c.change == Change::volume ? 0.5f : float(std::pow(10.0, kReplayGainDB / 20));
        for (float& v : out) v *= gain;
    } else {
        DSPProcessor dsp(c.change == Change::preset ? presetChain() : towerChain(), double(c.rate), kChannels);
        dsp.process(out.data(), int(out.size() / kChannels));
    }
    return {out.begin(), out.end()};
}

bool frameIs(const std::vector<double>& rec, size_t recFrame, const std::vector<double>& want, size_t frame, double tol) {
    for (int ch = 0; ch < kChannels; ++ch)
        if (std::abs(rec[recFrame * kChannels + ch] - want[frame * kChannels + ch]) > tol) return false;
    return true;
}

bool silentFrame(const std::vector<double>& rec, size_t frame) {
    for (int ch = 0; ch < kChannels; ++ch)
        if (rec[frame * kChannels + ch] != 0) return false;
    return true;
}

// Where frame `frame` of `want` (and the 16 after it) is heard in the
// recording, looked for from `from` on.
std::optional<size_t> find(const std::vector<double>& rec, size_t from, const std::vector<double>& want, size_t frame,
                           double tol) {
    const size_t frames = rec.size() / kChannels;
    for (size_t r = from; r + 16 < frames; ++r) {
        bool all = true;
        for (size_t k = 0; k < 16 && all; ++k) all = frameIs(rec, r + k, want, frame + k, tol);
        if (all) return r;
    }
    return std::nullopt;
}

// The recording from frame `from` on against `want` from frame `frame` to
// `total`: each frame heard once, in order; stretches of silence before or
// between them (a stream that ran dry) are passed over and kept. Silence
// after the last frame heard is not among them.
struct Walk {
    size_t frame;  // the first of `want` not heard
    size_t heard;  // the recording's frame after the last heard
    std::vector<Hole> found;
    size_t holes() const { return found.size(); }
    size_t holeFrames() const {
        size_t frames = 0;
        for (const Hole& h : found) frames += h.frames;
        return frames;
    }
};
Walk walk(const std::vector<double>& rec, size_t from, const std::vector<double>& want, size_t frame, size_t total,
          double tol) {
    const size_t frames = rec.size() / kChannels;
    Walk w{frame, from, {}};
    size_t r = from, silent = 0;
    while (w.frame < total && r < frames) {
        if (frameIs(rec, r, want, w.frame, tol)) {
            if (silent > 0) w.found.push_back({r - silent, silent});
            silent = 0;
            ++w.frame;
            w.heard = ++r;
            continue;
        }
        if (!silentFrame(rec, r)) break;
        ++silent;
        ++r;
    }
    return w;
}

// Where frame 0 of `ref` is (or would be) in the recording, its first sound
// at `first`: a server may skip the first few milliseconds of a stream as it
// joins its sink, and the recording may hold `missed` frames more of its
// start as silence (PipeSinkRecording::startMayMiss()). nullopt when what is
// heard first is not the file's.
std::optional<size_t> startOf(const std::vector<double>& rec, const std::vector<double>& ref, double tol, size_t& first,
                              size_t missed = 0) {
    const size_t frames = rec.size() / kChannels;
    first = 0;
    while (first < frames && silentFrame(rec, first)) ++first;
    if (first + 16 >= frames) return std::nullopt;
    const size_t refFrames = ref.size() / kChannels;
    for (size_t k = 0; k < 1024 + missed && k + 16 < refFrames; ++k) {
        bool all = true;
        for (size_t i = 0; i < 16 && all; ++i) all = frameIs(rec, first + i, ref, k + i, tol);
        if (all) return first - std::min(first, k);
    }
    return std::nullopt;
}

CoreConfig onDefault() {
    CoreConfig cfg;
    for (const auto& d : DeviceLayer::outputDevices())
        if (d.uid == "default") cfg.device = d;
    return cfg;
}

Track trackAt(const std::string& path, int64_t id) {
    Track t;
    t.id = id;
    t.path = path;
    t.title = path;
    t.rgTrack = kReplayGainDB;
    return t;
}

bool playedToTheEnd(PlaybackCore& core) {
    return QTest::qWaitFor(
        [&] {
            const CoreStatus st = core.status();
            return st.errorSerial != 0 || (!st.playing && !st.index);
        },
        20000);
}

// A private server whose pipe sink renders the case's samples at its rate,
// recorded, reached by the case's route as the system's default once started.
struct CaseServer {
    std::string dir;
    PipeSinkRecording recorder;
    PrivatePulse pulse;
    // When the server's threads and the output thread waited for a CPU, from the start on.
    std::unique_ptr<SchedulerWaits> waits;
    // When the change was asked, and the position shown then, when an act
    // sets them (one that does more before the change).
    std::optional<std::chrono::steady_clock::time_point> asked;
    std::optional<double> askedAt;
    Route route;
    CaseServer(const Case& c, const std::string& name)
        : dir(makeTempDir(name)),
          recorder(dir, PipeSinkFormat{kindOf(c.source).sample, c.rate, kChannels, kindOf(c.source).bytes * kChannels},
                   c.sink),
          pulse({recorder.sinkCommand("out")}),
          route(c.route) {}
    void start(const Case& c) {
        if (c.route == Route::plug)
            writePcmDevice("!default", "type plug\n  slave.pcm { type pulse server \"" + pulse.server() + "\" device \"out\" }");
        else
            writePulseDefault(pulse.server(), "out");
        recorder.start(pulse.server());
        waits = std::make_unique<SchedulerWaits>(pulse.pid());
    }
};

// The position shown reaches `position`, no error said.
::testing::AssertionResult reaches(PlaybackCore& core, double position) {
    if (!QTest::qWaitFor([&] { return core.status().position >= position || core.status().errorSerial != 0; }, 20000))
        return ::testing::AssertionFailure() << "position " << position << " never shown";
    if (core.status().errorSerial != 0) return ::testing::AssertionFailure() << core.status().error.value_or("");
    return ::testing::AssertionSuccess();
}

// `path` plays on `core` at full volume until the position shown reaches `position`.
::testing::AssertionResult playsUntil(PlaybackCore& core, const CoreConfig& cfg, const std::string& path, double position) {
    core.setConfig(cfg);
    core.setVolume(1.0f, true);
    core.setQueue({trackAt(path, 1)});
    core.send(CoreCommand::play(0, 0));
    return reaches(core, position);
}

// One case played and recorded: a private server for it, the file, its
// frames as the program's own decoder reads them, the program playing it
// until the position shown reaches kChangeAt, then `act` (the change asked),
// to the end with no error said; the recording, and the file's frames heard
// as they are up to the first otherwise, and how long meanwhile the server's
// main thread waited for a CPU. `complete` once all of it held.
struct Played {
    std::unique_ptr<CaseServer> server;  // its recording and what its threads waited
    SourceKind kind;
    std::vector<double> ref, rec;
    size_t total = 0;
    double at = 0;     // the recording's frame when the change was asked
    double unit = 0;   // of the last place heard
    double exact = 0;  // what the file's own values may be off by: through ALSA's plug, as its conversion leaves them
    Walk before{};
    bool complete = false;
};
using Act = std::function<::testing::AssertionResult(PlaybackCore&, CoreConfig&, CaseServer&)>;
void playAndRecord(const Case& c, const char* name, double seconds, const Act& act, Played& out) {
    out.kind = kindOf(c.source);
    out.server = std::make_unique<CaseServer>(c, name);
    CaseServer& server = *out.server;
    QUAVEL_NEED_PULSE(server.pulse);
    server.start(c);
    const std::string path = makeSource(server.dir, c, seconds);
    out.ref = decoded(path);
    ASSERT_FALSE(out.ref.empty()) << "nothing decoded";
    out.total = out.ref.size() / kChannels;
    CoreConfig cfg = onDefault();
    ASSERT_TRUE(cfg.device);
    std::chrono::steady_clock::time_point asked;
    double shown = 0;  // the position shown when the change was asked
    {
        PlaybackCore core;
        ASSERT_TRUE(playsUntil(core, cfg, path, kChangeAt));
        asked = std::chrono::steady_clock::now();
        shown = core.status().position;
        ASSERT_TRUE(act(core, cfg, server));
        asked = server.asked.value_or(asked);
        shown = server.askedAt.value_or(shown);
        ASSERT_TRUE(playedToTheEnd(core)) << "playback never ended";
        server.waits->stop();
        ASSERT_EQ(core.status().errorSerial, 0) << core.status().error.value_or("");
        core.shutdown();
    }
    out.at = server.recorder.frameAt(asked).value_or(0);
    out.rec = samplesOf(server.recorder.stop(), out.kind);
    out.unit = out.kind.bytes == 2 ? 1.0 / 32768 : 1.0 / 8388608;
    out.exact = c.route == Route::protocol ? 0.0 : out.unit;
    size_t first = 0;
    const std::optional<size_t> start = startOf(out.rec, out.ref, out.exact, first, server.recorder.startMayMiss());
    ASSERT_TRUE(start) << "the file's first frames not heard as they are";
    out.before = walk(out.rec, first, out.ref, first - *start, out.total, out.exact);
    // A null sink's monitor passes on what the sink rendered at no fixed
    // distance from when it plays it: the moment of the ask is placed where
    // the file's frame at the position shown then was heard (the pipe sink's
    // cases and the fresh starts hold that position to the sound).
    if (c.sink == SinkKind::null)
        out.at = shown * c.rate + double(out.before.heard) - double(out.before.frame);
    out.complete = true;
}

// No hole on either route, after a change or a seek: the program writes a
// change over what the server queued, and starts the stream afresh after a
// seek once the frame sought is heard. But for one the server's own standing
// explains: a busy machine keeps its threads from a CPU, and a stream whose
// server stood longer than it queued ran dry. Only what the server waited
// while the sink rendered the hole is charged to it: a wait elsewhere in the
// case, that the queue outlasted, explains nothing. Each hole is said, with
// its case, place and length and what the server and the output thread
// waited then, and the frames after it judged as the rest. Through ALSA's
// plug as through the server's protocol: the plugin's thread is among the
// program's threads whose waits are counted.
void expectNoHoles(const std::string& what, const std::vector<Hole>& holes, const Played& p) {
    expectHolesExplained(what, holes, p.server->recorder, *p.server->waits);
}

// What the server and the output thread waited from the recording's frame
// `from` (where a change was asked) to `to` (where it was heard), said: a
// change heard late on a busy machine.
std::string waitedBetween(const Played& p, double from, double to) {
    const auto first = size_t(std::max(0.0, from));
    const Hole span{first, size_t(std::max(0.0, to - double(first)))};
    return waitsDuring(p.server->recorder, *p.server->waits, span).meanwhile();
}

// The holes of two stretches of a recording, in order.
// One that runs from the first into the second is one hole.
std::vector<Hole> holesOf(const std::vector<Hole>& first, const std::vector<Hole>& then) {
    std::vector<Hole> all = first;
    for (const Hole& h : then) {
        if (!all.empty() && all.back().at + all.back().frames == h.at)
            all.back().frames += h.frames;
        else
            all.push_back(h);
    }
    return all;
}

void playAndChange(const Case& c) {
    SCOPED_TRACE(describe(c));
    Played p;
    playAndRecord(c, "changeheard", kSeconds,
                  [&](PlaybackCore& core, CoreConfig& cfg, CaseServer&) {
                      switch (c.change) {
                          case Change::volume: makeChange(core, cfg, PlayingChange::volume); break;
                          case Change::preset: makeChange(core, cfg, PlayingChange::chain, presetChain()); break;
                          case Change::tower: makeChange(core, cfg, PlayingChange::chain, towerChain()); break;
                          case Change::replayGain: makeChange(core, cfg, PlayingChange::replayGain); break;
                          case Change::seek: core.send(CoreCommand::seek(kSeekTo)); break;
                      }
                      return ::testing::AssertionSuccess();
                  },
                  p);
    const auto& [server, kind, ref, rec, total, at, unit, exact, before, complete] = p;
    if (!complete) return;
    const size_t frames = rec.size() / kChannels;
    // Up to the change the file's own values; after it, as computed, up to a
    // unit of the last place heard (a float sink: of 24 bits), and through
    // ALSA's plug as its conversion leaves them.
    const double tol = 2 * unit;
    // `before` ends at the first frame heard otherwise than the file, on the
    // recording's count, and from there on the file's frame k is heard at
    // k + shift.
    ASSERT_LT(before.frame, total) << "the change was never heard";
    expectNoHoles(describe(c), before.found, p);
    const size_t differs = before.heard;
    const size_t shift = differs - before.frame;
    const double heardAfter = (double(differs) - at) / c.rate;
    EXPECT_GE(heardAfter, -0.03) << "heard before it was asked";
    const double within = heardWithin(c, before.holes());
    EXPECT_LE(heardAfter, within) << "heard late; " << waitedBetween(p, at, double(differs));
    std::printf("%s: heard %.0f ms after it was asked\n", describe(c).c_str(), heardAfter * 1000);

    if (c.change == Change::seek) {
        // The frame sought, then every frame after it, at once. A lossy
        // decoder's first blocks after a seek differ from those decoded in
        // order (its blocks overlap): the frames from 4096 on are looked for.
        const auto sought = size_t(std::floor(kSeekTo * c.rate));
        const size_t preRoll = kind.lossy ? 4096 : 0;
        const auto found = find(rec, differs, ref, sought + preRoll, exact);
        ASSERT_TRUE(found) << "the frame sought never heard";
        ASSERT_GE(*found, differs + preRoll);
        const size_t resumed = *found - preRoll;
        for (size_t r = differs; r < resumed; ++r) EXPECT_TRUE(silentFrame(rec, r)) << "something else heard before the frame sought";
        EXPECT_LE((double(resumed) - at) / c.rate, within)
            << "the frame sought heard late; " << waitedBetween(p, at, double(resumed));
        std::printf("%s: the frame sought heard %.0f ms after it was asked\n", describe(c).c_str(),
                    (double(resumed) - at) / c.rate * 1000);
        const Walk after = walk(rec, *found, ref, sought + preRoll, total, exact);
        EXPECT_EQ(after.frame, total) << "frame " << after.frame << " of " << total << " not heard after the seek";
        expectNoHoles(describe(c), after.found, p);
        for (size_t r = after.heard; r < frames; ++r)
            if (!silentFrame(rec, r)) { ADD_FAILURE() << "sound after the file's end"; break; }
        return;
    }
    // From the change on: no hole while it settles, then every frame as the
    // change computes it, to the file's last, and silence after.
    const std::vector<double> want = changed(ref, c);
    const size_t settled = differs + size_t(kSettleSeconds * c.rate);
    ASSERT_LT(settled - shift, total);
    // Silent frames there are a hole (the noise has none): the file's frames
    // come that much later.
    std::vector<Hole> settling;
    size_t silent = 0, run = 0;
    for (size_t r = differs; r < settled; ++r) {
        run = silentFrame(rec, r) ? run + 1 : 0;
        if (run == 1) settling.push_back({r, 0});
        if (run > 0) ++settling.back().frames;
        silent += run > 0 ? 1 : 0;
    }
    const Walk after = walk(rec, settled, want, settled - shift - silent, total, tol);
    EXPECT_EQ(after.frame, total) << "frame " << after.frame << " of " << total << " not heard as changed";
    expectNoHoles(describe(c), holesOf(settling, after.found), p);
    for (size_t r = after.heard; r < frames; ++r)
        if (!silentFrame(rec, r)) { ADD_FAILURE() << "sound after the file's end"; break; }
}

// Once the position shown reaches `position`, the server's main thread is
// held for `seconds`: a server a busy machine reaches late. `excuses`: a
// hole while it was held is the server's, as one while it waited for a CPU.
::testing::AssertionResult heldAt(PlaybackCore& core, CaseServer& server, double position, double seconds, bool excuses) {
    if (auto shown = reaches(core, position); !shown) return shown;
    const auto from = std::chrono::steady_clock::now();
    if (!server.pulse.holdMainThread(seconds))
        return ::testing::AssertionFailure() << "the server's main thread could not be held";
    if (excuses) server.waits->addHeld(SchedulerWaits::Who::server, from, std::chrono::steady_clock::now());
    return ::testing::AssertionSuccess();
}

// A seek, then the server late for a while (its main thread held, as a busy
// machine keeps it): the frame sought, then every frame of the file once, in
// order. By the server's protocol, queued 0.32 s, it plays on through a hold
// of 0.15 s: no hole; through ALSA's plug, kept a few periods ahead, a hold of
// 0.25 s runs it dry, and it plays again as soon as what was written reaches
// the server: silent no longer than the server was held. (The stream started
// again after the seek waited there for a whole buffer once it ran dry, where
// the first stream waited for a period.) A busy machine may keep the server's
// threads, ready to run, from a CPU besides: a hole while they waited is
// theirs (expectNoHoles).
void seekThenLate(const Case& c) {
    SCOPED_TRACE(describe(c));
    constexpr double kLength = 2.6;  // the file's
    constexpr double kLateAt = 1.5;  // position shown when the server is held
    const double held = c.route == Route::protocol ? 0.15 : 0.25;  // seconds
    Played p;
    playAndRecord(c, "seeklate", kLength,
                  [&](PlaybackCore& core, CoreConfig&, CaseServer& server) {
                      core.send(CoreCommand::seek(kSeekTo));
                      return heldAt(core, server, kLateAt, held, c.route == Route::plug);
                  },
                  p);
    const auto& [server, kind, ref, rec, total, at, unit, exact, before, complete] = p;
    if (!complete) return;
    const auto sought = size_t(std::floor(kSeekTo * c.rate));
    const auto found = find(rec, before.heard, ref, sought, exact);
    ASSERT_TRUE(found) << "the frame sought never heard";
    const double heardAfter = (double(*found) - at) / c.rate;
    const Walk after = walk(rec, *found, ref, sought, total, exact);
    EXPECT_EQ(after.frame, total) << "frame " << after.frame << " of " << total << " not heard once, in order, after the seek";
    std::printf("%s, the server held %.0f ms: the frame sought heard %.0f ms after it was asked; %zu holes, %.0f ms\n",
                describe(c).c_str(), held * 1000, heardAfter * 1000, after.holes(), double(after.holeFrames()) / c.rate * 1000);
    expectNoHoles(describe(c), holesOf(before.found, after.found), p);
}

// A Pause until the sink is silent, and Play; then a change: heard as soon
// as without the pause, and every frame after it as changed. Through ALSA's
// plug a stream held while paused went on far deeper (its plugin then
// tells that the server holds nothing), and the change came that much late.
void pauseThenChange(const Case& c) {
    SCOPED_TRACE(describe(c) + ", after a pause");
    constexpr double kLength = 3.0;       // the file's
    constexpr double kChangeAfter = 0.6;  // seconds played after the resume
    double shown = 0;                     // the position shown at the change
    Played p;
    playAndRecord(c, "pausechange", kLength,
                  [&](PlaybackCore& core, CoreConfig& cfg, CaseServer& server) {
                      core.send(CoreCommand::pause(true));
                      const size_t tail = size_t(server.recorder.format().rate / 5 * server.recorder.format().frameBytes);
                      const bool silent = QTest::qWaitFor(
                          [&] {
                              const std::string heard = server.recorder.soFar();
                              return core.status().paused && heard.size() > tail &&
                                     heard.find_first_not_of('\0', heard.size() - tail) == std::string::npos;
                          },
                          20000);
                      if (!silent) return ::testing::AssertionFailure() << "never silent after the pause";
                      const double resumedAt = core.status().position;
                      core.send(CoreCommand::pause(false));
                      if (auto played = reaches(core, resumedAt + kChangeAfter); !played) return played;
                      server.asked = std::chrono::steady_clock::now();
                      shown = core.status().position;
                      server.askedAt = shown;
                      makeChange(core, cfg, PlayingChange::volume);
                      return ::testing::AssertionSuccess();
                  },
                  p);
    const auto& [server, kind, ref, rec, total, at, unit, exact, before, complete] = p;
    if (!complete) return;
    // A stretch heard after the resume and before the change, exactly.
    const auto known = size_t(std::max(0.0, shown - 0.3) * c.rate);
    const std::optional<size_t> found = find(rec, 0, ref, known, exact);
    ASSERT_TRUE(found) << "the frames before the change not heard after the resume";
    const Walk until = walk(rec, *found, ref, known, total, exact);
    ASSERT_LT(until.frame, total) << "the change was never heard";
    const double heardAfter = (double(until.heard) - at) / c.rate;
    std::printf("%s, after a pause: heard %.0f ms after it was asked\n", describe(c).c_str(), heardAfter * 1000);
    EXPECT_GE(heardAfter, -0.03) << "heard before it was asked";
    // Silences from the first sound to the change, the pause's aside.
    size_t holesBefore = 0;
    bool begun = false;
    for (size_t r = 0; r < size_t(std::max(0.0, at)) && r < rec.size() / kChannels; ++r) {
        const bool silent = silentFrame(rec, r);
        if (begun && silent && !silentFrame(rec, r - 1)) ++holesBefore;
        begun = begun || !silent;
    }
    EXPECT_LE(heardAfter, heardWithin(c, holesBefore > 0 ? holesBefore - 1 : 0))
        << "heard late; " << waitedBetween(p, at, double(until.heard));
    const size_t settled = until.heard + size_t(kSettleSeconds * c.rate);
    const size_t shift = until.heard - until.frame;
    ASSERT_LT(settled - shift, total);
    const Walk after = walk(rec, settled, changed(ref, c), settled - shift, total, 2 * unit);
    EXPECT_EQ(after.frame, total) << "frame " << after.frame << " of " << total << " not heard as changed";
    expectNoHoles(describe(c) + ", after a pause", holesOf(until.found, after.found), p);
}

// A stream's end, the server late for it (its main thread held, as a busy
// machine keeps it): every frame of the file heard once, in order, and no
// silence among them but what a busy machine kept the server's main thread
// from a CPU besides. The stream's last frames, less than a period, go to the
// server as soon as they are there, behind all it queued; waited on as a late
// decoder's until it was all but dry, a server a few milliseconds late for
// them left a hole before them.
void endThenLate(const Case& c) {
    const std::string what = std::string(kindOf(c.source).name) + " at " + std::to_string(c.rate) + " Hz to its end";
    SCOPED_TRACE(what);
    constexpr double kLength = 1.63;  // the file's: its last period a short one
    constexpr double kHeld = 0.3;     // from a quarter of a second before its end
    Played p;
    playAndRecord(c, "endlate", kLength,
                  [&](PlaybackCore& core, CoreConfig&, CaseServer& server) {
                      return heldAt(core, server, kLength - 0.25, kHeld, false);
                  },
                  p);
    const auto& [server, kind, ref, rec, total, at, unit, exact, before, complete] = p;
    if (!complete) return;
    EXPECT_EQ(before.frame, total) << "frame " << before.frame << " of " << total << " not heard once, in order";
    expectNoHoles(what, before.found, p);
}

}  // namespace

// Each source kind, rate, change and route in one case or more: some 40 s.
TEST(ChangeHeard, AChangeOnAServerStreamIsHeardAtOnceAndKeepsEveryFrame) {
    const Case cases[] = {
        {Source::flac24, 44100, Change::volume, Route::protocol},
        {Source::flac24, 96000, Change::preset, Route::protocol},
        {Source::flac24, 192000, Change::tower, Route::protocol},
        {Source::flac16, 44100, Change::preset, Route::protocol},
        {Source::wav32, 96000, Change::volume, Route::protocol},
        {Source::flac32, 192000, Change::volume, Route::protocol},
        {Source::mp3, 44100, Change::tower, Route::protocol},
        {Source::aac, 96000, Change::volume, Route::protocol},
        {Source::flac16, 96000, Change::seek, Route::protocol},
        {Source::flac24, 96000, Change::replayGain, Route::protocol},
        {Source::flac24, 96000, Change::seek, Route::plug},
        {Source::flac16, 192000, Change::volume, Route::plug},
        {Source::flac24, 44100, Change::preset, Route::plug},
    };
    for (const Case& c : cases) playAndChange(c);
}

// The same on a sink that renders ahead and takes back what is written over
// it (a null sink, recorded from its monitor), as a desktop's card under a
// timer-scheduled server: a sample kind of each width, a lossy one, the three
// rates, by the server's protocol, the volume changed. The stream lets the
// sink render a buffer less two periods ahead (0.24 s): the change is heard
// within the bound only where it is written over that too. Some 18 s.
TEST(ChangeHeard, AChangeOnAServerStreamIsHeardAtOnceAndKeepsEveryFrameOnASinkThatRewinds) {
    const Case cases[] = {
        {Source::flac16, 44100, Change::volume, Route::protocol, SinkKind::null},
        {Source::flac32, 192000, Change::volume, Route::protocol, SinkKind::null},
        {Source::aac, 96000, Change::volume, Route::protocol, SinkKind::null},
    };
    for (const Case& c : cases) playAndChange(c);
}

// A change of tone there: the ring is rendered again from a cut, a period
// and a little after where the change is written over what the sink rendered
// ahead. The moment of the ask is placed by the position shown then, which
// holds to what the server played: from the start, though the stream waited
// behind the silence its sink rendered ahead, and though the server answered
// late. Some 25 s.
TEST(ChangeHeard, AChangeOfToneOnAServerStreamIsHeardAtOnceAndKeepsEveryFrameOnASinkThatRewinds) {
    const Case cases[] = {
        {Source::flac24, 96000, Change::preset, Route::protocol, SinkKind::null},
        {Source::flac32, 192000, Change::tower, Route::protocol, SinkKind::null},
        {Source::mp3, 44100, Change::replayGain, Route::protocol, SinkKind::null},
        {Source::aac, 96000, Change::tower, Route::protocol, SinkKind::null},
    };
    for (const Case& c : cases) playAndChange(c);
}

// Every source kind at every rate it comes in, every change, both routes
// (146 cases, some 12 minutes): run by hand.
TEST(ChangeHeard, DISABLED_EveryChangeOnEverySourceAndRouteIsHeardAtOnceAndKeepsEveryFrame) {
    for (const Route route : {Route::protocol, Route::plug})
        for (const Source source : {Source::flac16, Source::flac24, Source::flac32, Source::wav32, Source::mp3, Source::aac})
            for (const int rate : {44100, 96000, 192000}) {
                // MP3 goes up to 48 kHz, AAC to 96 kHz.
                if ((source == Source::mp3 && rate > 48000) || (source == Source::aac && rate > 96000)) continue;
                for (const Change change : {Change::volume, Change::preset, Change::tower, Change::replayGain, Change::seek}) {
                    // An AAC file's seek lands here elsewhere than on the
                    // frame its decoding in order gives at that time: not judged.
                    if (source == Source::aac && change == Change::seek) continue;
                    playAndChange({source, rate, change, route});
                }
            }
}

// A chain's change at the highest rate, twenty times over (some 60 s): where
// a busy machine makes one late, run by hand.
TEST(ChangeHeard, DISABLED_AChainChangeAtTheHighestRateIsHeardAtOnceTimeAfterTime) {
    for (int round = 0; round < 10; ++round)
        for (const Change change : {Change::tower, Change::preset})
            playAndChange({Source::flac24, 192000, change, Route::protocol});
}

// A 16-bit FLAC and an MP3 after a 24-bit FLAC at the same rate follow on
// the stream opened for the first: every frame of each heard in order,
// exact but for the MP3's floats in 24 bits, nothing between them.
TEST(ChangeHeard, TracksOfOtherFormatsFollowGaplesslyOnAStreamOpenedForTwentyFourBits) {
    const std::string dir = makeTempDir("gapless");
    PipeSinkRecording recorder(dir, PipeSinkFormat{"s24-32le", 44100, kChannels, 4 * kChannels});
    PrivatePulse pulse({recorder.sinkCommand("out")});
    QUAVEL_NEED_PULSE(pulse);
    writePulseDefault(pulse.server(), "out");
    recorder.start();
    std::vector<Track> queue;
    std::vector<std::vector<double>> refs;
    for (const Source source : {Source::flac24, Source::flac16, Source::mp3}) {
        const std::string sub = dir + "/" + std::to_string(queue.size());
        std::filesystem::create_directory(sub);
        const std::string path = makeSource(sub, {source, 44100, Change::volume, Route::protocol});
        refs.push_back(decoded(path));
        // The MP3's floats go over full scale here and there: clamped in 24 bits.
        for (double& v : refs.back()) v = std::clamp(v, -1.0, 1.0 - 1.0 / 8388608);
        queue.push_back(trackAt(path, int64_t(queue.size()) + 1));
    }
    CoreConfig cfg = onDefault();
    ASSERT_TRUE(cfg.device);
    {
        PlaybackCore core;
        core.setConfig(cfg);
        core.setVolume(1.0f, true);
        core.setQueue(queue);
        core.send(CoreCommand::play(0, 0));
        ASSERT_TRUE(QTest::qWaitFor([&] { return core.status().playing || core.status().errorSerial != 0; }, 20000));
        ASSERT_TRUE(playedToTheEnd(core)) << "playback never ended";
        ASSERT_EQ(core.status().errorSerial, 0) << core.status().error.value_or("");
        core.shutdown();
    }
    const std::vector<double> rec = samplesOf(recorder.stop(), kindOf(Source::flac24));
    size_t first = 0;
    const std::optional<size_t> start = startOf(rec, refs[0], 0, first);
    ASSERT_TRUE(start) << "the first file's first frames not heard as they are";
    size_t at = first;
    for (size_t i = 0; i < refs.size(); ++i) {
        SCOPED_TRACE("file " + std::to_string(i + 1));
        const double tol = i == 2 ? 1.0 / 8388608 : 0;
        const size_t total = refs[i].size() / kChannels;
        const Walk w = walk(rec, at, refs[i], i == 0 ? at - *start : 0, total, tol);
        EXPECT_EQ(w.frame, total) << "frame " << w.frame << " of " << total << " not heard";
        EXPECT_EQ(w.holes(), 0u) << w.holeFrames() << " frames of silence";
        at = w.heard;
    }
    for (size_t r = at; r < rec.size() / kChannels; ++r)
        if (!silentFrame(rec, r)) { ADD_FAILURE() << "sound after the last file's end"; break; }
}

// A seek on either route, 16 and 24-bit, 44.1 and 96 kHz: some 35 s.
TEST(ChangeHeard, AfterASeekEveryFrameIsHeardOnceAndAServerComingLateIsSilentNoLongerThanItWasLate) {
    for (const Route route : {Route::protocol, Route::plug})
        for (const Source source : {Source::flac16, Source::flac24})
            for (const int rate : {44100, 96000}) seekThenLate({source, rate, Change::seek, route});
}

namespace {

// A Pause and a Play where a track's last frames are being played out before
// the output opens again for the next track's format.
struct EndCase {
    Source source;
    int rate;
    Route route;
    int nextRate;  // the next track's: another format
    // Paused this long before the track's end by the position shown; none:
    // as the output is about to take the ring's last frames.
    std::optional<double> before = std::nullopt;
};

constexpr double kEndSeconds = 1.01;   // the first track's length: its last period is a short one on either route
constexpr double kNextSeconds = 0.5;   // the next track's: a tone
// The output reads the ring a period at a time: fewer frames than the
// shorter of the routes' periods left means the last period is next.
constexpr double kLastPeriodSeconds = 0.02;

uint32_t ringFrames(int rate) {
    uint32_t frames = 1024;
    while (frames < uint32_t(2 * rate)) frames <<= 1;
    return frames;
}

// A run of silence in a recording of a tone: a stream that ran dry (a tone
// sampled near zero leaves at most a frame or two at zero).
constexpr size_t kToneHoleFrames = 3;

// The core polled until `done`, at most `seconds`; what it showed last.
std::optional<CoreStatus> until(PlaybackCore& core, double seconds, const std::function<bool(const CoreStatus&)>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (CoreStatus st = core.status();; st = core.status()) {
        if (done(st) || st.errorSerial != 0) return st;
        if (std::chrono::steady_clock::now() > limit) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// What the status showed while a case waited on it: each change of entry,
// pause or play, each 50 ms the position moved, and the longest time between
// two looks (a look kept that long from a CPU misses what was shown meanwhile).
class StatusLog {
public:
    void note(const CoreStatus& st) {
        const auto now = std::chrono::steady_clock::now();
        longest_ = std::max(longest_, seconds(now - last_));
        last_ = now;
        const int index = st.index.value_or(-1);
        if (index == index_ && st.paused == paused_ && st.playing == playing_ && std::abs(st.position - position_) < 0.05)
            return;
        index_ = index;
        paused_ = st.paused;
        playing_ = st.playing;
        position_ = st.position;
        char line[120];
        std::snprintf(line, sizeof line, "\n  %.3f s: entry %d at %.3f s%s%s", seconds(now - from_), index, st.position,
                      st.playing ? "" : ", stopped", st.paused ? ", paused" : "");
        lines_ += line;
    }
    std::string text() const {
        return "; the status shown:" + lines_ + "\n  its looks at most " + std::to_string(int(longest_ * 1000)) +
               " ms apart";
    }

private:
    static double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }
    std::chrono::steady_clock::time_point from_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_ = from_;
    double longest_ = 0;
    std::string lines_;
    int index_ = -2;
    bool paused_ = false, playing_ = false;
    double position_ = 0;
};

// What a Pause at a track's end was heard as.
struct PausedEnd {
    // The pause's silence came before the track's last frames were heard (a
    // pause asked once they were all written may be heard after them).
    bool met = false;
    double heardAfter = 0;  // seconds from the ask to the pause's silence
    size_t leftFrames = 0;  // the track's frames heard after that silence
    bool complete = false;
};

// A pause is heard within this (a held stream's, or one fed silence after
// the few periods it was kept ahead).
constexpr double kPauseHeardWithin = 0.15;
// What the recording's place of a moment may be off by (its sink writes
// blocks of some 23 ms).
constexpr double kPlaceSlack = 0.03;

// Plays the case, paused at its first track's end.
void pauseAtTheEnd(const EndCase& c, PausedEnd& out) {
    out = {};
    const Case base{c.source, c.rate, Change::volume, c.route};
    const std::string what = std::string(kindOf(c.source).name) + " at " + std::to_string(c.rate) + " Hz, then " +
                             std::to_string(c.nextRate) + " Hz" +
                             (c.route == Route::protocol ? ", the server's protocol" : ", ALSA's plug") +
                             (c.before ? ", paused " + std::to_string(*c.before) + " s before the end" : "");
    SCOPED_TRACE(what);
    CaseServer server(base, "pauseatend");
    QUAVEL_NEED_PULSE(server.pulse);
    server.start(base);
    const std::string path = makeSource(server.dir, base, kEndSeconds);
    const std::vector<double> ref = decoded(path);
    ASSERT_FALSE(ref.empty()) << "nothing decoded";
    const size_t total = ref.size() / kChannels;
    const std::string next = server.dir + "/tone.flac";
    ASSERT_TRUE(runOk("sox", {"-n", "-r", std::to_string(c.nextRate), "-c", "2", "-b", "16", next, "synth",
                              std::to_string(kNextSeconds), "sine", "1000", "vol", "0.5"}));
    CoreConfig cfg = onDefault();
    ASSERT_TRUE(cfg.device);
    const double lastPeriod = kLastPeriodSeconds * c.rate / ringFrames(c.rate);
    double pausedAt = 0;
    std::chrono::steady_clock::time_point asked;
    {
        PlaybackCore core;
        core.setConfig(cfg);
        core.setVolume(1.0f, true);
        core.setQueue({trackAt(path, 1), trackAt(next, 2)});
        core.send(CoreCommand::play(0, 0));
        // Paused as the output is about to take the ring's last frames (the
        // device plays out what it holds first), or at the point asked.
        const auto end = until(core, 20, [&](const CoreStatus& st) {
            if (st.index != 0) return false;
            if (c.before) return st.position >= kEndSeconds - *c.before;
            return st.position > kEndSeconds / 2 && st.bufferFill < lastPeriod;
        });
        ASSERT_TRUE(end) << "the track's end never reached";
        ASSERT_EQ(end->errorSerial, 0) << end->error.value_or("");
        asked = std::chrono::steady_clock::now();
        core.send(CoreCommand::pause(true));
        // Paused once the sink's last 0.1 s are silent (read alone: on a busy
        // machine the whole recording, read at each look, is slow to read).
        const size_t tail = size_t(c.rate / 10 * server.recorder.format().frameBytes);
        const auto paused = until(core, 10, [&](const CoreStatus& st) {
            const size_t size = server.recorder.size();
            if (!st.paused || size <= tail) return false;
            const std::string last = server.recorder.since(size - tail);
            return last.size() >= tail && last.find_first_not_of('\0') == std::string::npos;
        });
        ASSERT_TRUE(paused) << "the pause never heard; shown paused: " << core.status().paused;
        pausedAt = paused->position;
        core.send(CoreCommand::pause(false));
        // What is left of the track goes on, and the next one follows.
        StatusLog shown;
        const auto goesOn = until(core, 5, [&](const CoreStatus& st) {
            shown.note(st);
            return !st.paused && st.index == 1 && st.position > 0.1;
        });
        EXPECT_TRUE(goesOn) << "after Play at " << pausedAt << " s the position stood at " << core.status().position
                            << " s, shown playing: " << core.status().playing << shown.text();
        ASSERT_TRUE(playedToTheEnd(core)) << "playback never ended";
        ASSERT_EQ(core.status().errorSerial, 0) << core.status().error.value_or("");
        core.shutdown();
    }
    const SourceKind kind = kindOf(c.source);
    const double askedAt = server.recorder.frameAt(asked).value_or(0);
    const std::vector<double> rec = samplesOf(server.recorder.stop(), kind);
    const size_t frames = rec.size() / kChannels;
    const double exact = c.route == Route::protocol ? 0.0 : (kind.bytes == 2 ? 1.0 / 32768 : 1.0 / 8388608);
    size_t first = 0;
    const std::optional<size_t> start = startOf(rec, ref, exact, first);
    ASSERT_TRUE(start) << "the first track's first frames not heard as they are";
    // Every frame of the first track once, in order; the pause's silence between.
    const Walk w = walk(rec, first, ref, first - *start, total, exact);
    EXPECT_EQ(w.frame, total) << "frame " << w.frame << " of " << total << " not heard after the pause at " << pausedAt << " s";
    // The pause's silence: the first tenth of a second of it from the ask on
    // (the noise has no silent frame), before the track's end or after it.
    // The recording's place of a moment may be a few milliseconds late.
    const auto tenth = size_t(c.rate / 10);
    size_t silence = std::min(frames, size_t(std::max(0.0, askedAt - kPlaceSlack * c.rate)));
    for (size_t run = 0; silence < frames && run < tenth; ++silence) run = silentFrame(rec, silence) ? run + 1 : 0;
    silence -= std::min(silence, tenth);
    out.heardAfter = (double(silence) - askedAt) / c.rate;
    const std::vector<double> untilSilence(rec.begin(), rec.begin() + std::ptrdiff_t(std::min(silence, frames) * kChannels));
    out.leftFrames = total - std::min(total, walk(untilSilence, first, ref, first - *start, total, exact).frame);
    std::printf("%s: paused at %.3f s, silent %.0f ms after the ask, %zu frames of the track after it; %zu holes, %zu frames\n",
                what.c_str(), pausedAt, out.heardAfter * 1000, out.leftFrames, w.holes(), w.holeFrames());
    // The pause's silence lasts a tenth of a second at least.
    out.met = w.holeFrames() >= tenth;
    // Then the next track, from its start to its end, with nothing missing.
    size_t from = w.heard;
    while (from < frames && silentFrame(rec, from)) ++from;
    ASSERT_LT(from, frames) << "the next track never heard";
    size_t to = frames;
    while (to > from && silentFrame(rec, to - 1)) --to;
    size_t run = 0, longest = 0;
    for (size_t r = from; r < to; ++r) {
        run = silentFrame(rec, r) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_LT(longest, kToneHoleFrames) << "a hole of " << longest << " frames in the next track";
    // A server may skip a few milliseconds of a stream as it joins its sink.
    const double heard = double(to - from) / c.rate;
    EXPECT_NEAR(heard, kNextSeconds, 0.03) << "the next track heard for " << heard << " s";
    out.complete = true;
}

}  // namespace

// Each sample kind on either route, the next track at another rate: some 30 s.
TEST(ChangeHeard, PlayAfterAPauseWhileATrackEndIsPlayedOutResumesItAndTheNextTrackFollows) {
    const EndCase cases[] = {
        {Source::flac16, 44100, Route::protocol, 48000},
        {Source::flac24, 96000, Route::protocol, 44100},
        {Source::flac32, 192000, Route::protocol, 44100},
        {Source::mp3, 44100, Route::protocol, 96000},
        {Source::flac24, 44100, Route::plug, 48000},
        {Source::flac32, 192000, Route::plug, 44100},
        {Source::mp3, 44100, Route::plug, 96000},
    };
    for (const EndCase& c : cases) {
        // A machine busy enough may let the output take the last frames
        // between the look and the pause: played again until the pause met them.
        constexpr int kTries = 3;
        PausedEnd p;
        const auto failures = [] { return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count(); };
        const int before = failures();
        for (int i = 0; i < kTries && !p.met && failures() == before; ++i) pauseAtTheEnd(c, p);
        if (failures() == before) {
            EXPECT_TRUE(p.met) << "the pause never came before the track's last frames were heard";
        }
    }
}

// The last half second swept, each sample kind on either route, the next
// track at another rate: some 5 minutes, run by hand.
TEST(ChangeHeard, DISABLED_PlayAfterAPauseAnywhereInATracksLastHalfSecondResumesIt) {
    const EndCase kinds[] = {
        {Source::flac16, 44100, Route::protocol, 48000},
        {Source::flac24, 96000, Route::protocol, 44100},
        {Source::flac32, 192000, Route::protocol, 44100},
        {Source::mp3, 44100, Route::protocol, 96000},
        {Source::flac16, 44100, Route::plug, 48000},
        {Source::flac24, 96000, Route::plug, 44100},
        {Source::flac32, 192000, Route::plug, 44100},
        {Source::mp3, 44100, Route::plug, 96000},
    };
    for (EndCase c : kinds)
        for (const double before : {0.5, 0.4, 0.3, 0.25, 0.2, 0.15, 0.1, 0.07, 0.05, 0.03, 0.01}) {
            c.before = before;
            PausedEnd p;
            pauseAtTheEnd(c, p);
            if (!p.complete) continue;
            EXPECT_LE(p.heardAfter, kPauseHeardWithin) << "a pause asked " << before << " s before the end heard late";
            // Asked this long before the end, a pause is heard before it.
            if (before >= 0.2) {
                EXPECT_TRUE(p.met) << "a pause asked " << before << " s before the end heard after it";
            }
        }
}

// A Pause in a track's last quarter second, where the output has written
// all of it and the device plays it out before the next track's format: heard
// at once, what is left of the track heard after Play, every frame once, and
// the next track from its start. Either route, 16 and 24-bit: some 15 s.
TEST(ChangeHeard, APauseWhileATracksEndIsPlayedOutIsHeardAtOnceAndTheRestAfterPlay) {
    const EndCase cases[] = {
        {Source::flac16, 44100, Route::protocol, 48000, 0.25},
        {Source::flac24, 96000, Route::protocol, 44100, 0.1},
        {Source::flac16, 44100, Route::plug, 96000, 0.25},
        {Source::flac24, 96000, Route::plug, 48000, 0.2},
    };
    for (const EndCase& c : cases) {
        PausedEnd p;
        pauseAtTheEnd(c, p);
        if (!p.complete) continue;
        EXPECT_LE(p.heardAfter, kPauseHeardWithin) << "the pause heard late";
        EXPECT_GT(p.leftFrames, 0u) << "nothing of the track left for after Play";
    }
}

// After a Pause and Play on either route: some 15 s.
TEST(ChangeHeard, AChangeAfterAPauseIsHeardAsSoonAsWithout) {
    const Case cases[] = {
        {Source::flac16, 44100, Change::volume, Route::plug},
        {Source::flac24, 96000, Change::volume, Route::plug},
        {Source::flac24, 96000, Change::volume, Route::protocol},
    };
    for (const Case& c : cases) pauseThenChange(c);
}

// The server's protocol, 16 and 24-bit: some 5 s.
TEST(ChangeHeard, AStreamsEndIsHeardWholeThoughTheServerComesLateForIt) {
    for (const Source source : {Source::flac16, Source::flac24}) endThenLate({source, 44100, Change::volume, Route::protocol});
}

// A seek with the server late after it, and a stream's end with the server
// late for it, on a sink that renders ahead and takes back what is written
// over it (a null sink): some 12 s.
TEST(ChangeHeard, ASeekAndAStreamsEndOnASinkThatRewindsAreHeardAsOnThePipeSink) {
    seekThenLate({Source::flac24, 96000, Change::seek, Route::protocol, SinkKind::null});
    endThenLate({Source::flac16, 44100, Change::volume, Route::protocol, SinkKind::null});
}

namespace {

constexpr int kFreshStarts = 20;         // on each route
constexpr double kFreshSeconds = 1.0;    // the file's length
constexpr double kToneDBFS = -10;        // its tone's level
// What a start may lose of the file's ends and still be heard whole: the
// sink's converter's reach at either end.
constexpr double kEndsSeconds = 0.005;

CoreConfig onUid(const std::string& uid) {
    CoreConfig cfg;
    for (const auto& d : DeviceLayer::outputDevices())
        if (d.uid == uid) cfg.device = d;
    return cfg;
}

// What a recording of 16-bit stereo holds: its sound from the first frame
// that is not silent to the last, the silences within it longer than a
// millisecond, and the level of its middle half, in dBFS.
struct Heard {
    double seconds = 0;
    std::vector<std::pair<double, double>> holes;  // where (seconds into the sound) and how long
    double levelDBFS = -200;
};
Heard heardIn(const std::string& recording, int rate) {
    Heard h;
    const size_t frames = recording.size() / 4;
    auto sample = [&](size_t f) {
        int16_t v = 0;
        std::memcpy(&v, recording.data() + f * 4, 2);
        return v;
    };
    auto silent = [&](size_t f) { return sample(f) == 0; };
    size_t first = 0, last = frames;
    while (first < frames && silent(first)) ++first;
    while (last > first && silent(last - 1)) --last;
    if (first >= last) return h;
    h.seconds = double(last - first) / rate;
    for (size_t f = first, run = 0; f < last; ++f) {
        run = silent(f) ? run + 1 : 0;
        if (run > size_t(rate / 1000) && (f + 1 == last || !silent(f + 1)))
            h.holes.emplace_back(double(f + 1 - run - first) / rate, double(run) / rate);
    }
    double squares = 0;
    const size_t from = first + (last - first) / 4, to = last - (last - first) / 4;
    for (size_t f = from; f < to; ++f) squares += double(sample(f)) * sample(f) / (32768.0 * 32768.0);
    h.levelDBFS = 10 * std::log10(std::max(1e-20, squares / double(to - from)));
    return h;
}

}  // namespace

// A program started afresh plays a short FLAC once into a sink that rewinds
// and renders far ahead while idle (a null sink at the server's usual 44.1
// kHz, as a desktop's sound card under a timer-scheduled server, recorded
// from its monitor): a 32-bit file at 192 kHz, which the server converts. By
// the desktop's default route and by a PCM of type pulse naming the server,
// twenty times each, the whole file is heard, at its level, without a hole,
// and the position shown never runs ahead of the time since Play. Some two
// minutes.
TEST(ChangeHeard, EveryFreshStartOnASinkThatRewindsIsHeardWholeOnEitherRoute) {
    constexpr int kRate = 192000, kSinkRate = 44100;
    const std::string dir = makeTempDir("freshstarts");
    PipeSinkRecording recorder(dir, PipeSinkFormat{"s16le", kSinkRate, kChannels, 4}, SinkKind::null);
    PrivatePulse pulse({recorder.sinkCommand("out")});
    QUAVEL_NEED_PULSE(pulse);
    writePulseDefault(pulse.server(), "out");
    writePulseDevice("quavelnull", pulse.server(), "out", "Quavel null sink");
    recorder.start(pulse.server());
    const std::string wav = dir + "/tone.wav", path = dir + "/tone.flac";
    runOk("sox", {"-n", "-r", std::to_string(kRate), "-b", "32", "-c", "2", wav, "synth", std::to_string(kFreshSeconds),
                  "sine", "1000", "gain", std::to_string(kToneDBFS)});
    runOk("flac", {"-s", "-f", "-o", path, wav});
    const double wantDBFS = kToneDBFS - 10 * std::log10(2.0);  // a sine's mean square is half its peak's
    // The first stream a sink made anew meets is not judged: its monitor's
    // record of that one comes short now and then (left open).
    bool first = true;
    for (const std::string uid : {"default", "quavelnull"}) {
        const CoreConfig cfg = onUid(uid);
        ASSERT_TRUE(cfg.device) << uid << " not listed";
        for (int start = 1; start <= kFreshStarts; ++start) {
            SCOPED_TRACE(uid + ", start " + std::to_string(start));
            const size_t from = recorder.size();
            double ahead = 0;  // the most the position shown ran ahead of the time since Play
            bool begun = false;
            {
                PlaybackCore core;
                core.setConfig(cfg);
                core.setVolume(1.0f, true);
                core.setQueue({trackAt(path, 1)});
                const auto played = std::chrono::steady_clock::now();
                core.send(CoreCommand::play(0, 0));
                const bool ended = QTest::qWaitFor(
                    [&] {
                        const CoreStatus st = core.status();
                        const double since = std::chrono::duration<double>(std::chrono::steady_clock::now() - played).count();
                        if (st.index) ahead = std::max(ahead, st.position - since);
                        begun = begun || st.index.has_value();
                        return st.errorSerial != 0 || (begun && !st.index);
                    },
                    20000);
                ASSERT_TRUE(ended) << "playback never ended";
                ASSERT_EQ(core.status().errorSerial, 0) << core.status().error.value_or("");
                core.shutdown();
            }
            const Heard heard = heardIn(recorder.heardFrom(from), kSinkRate);
            if (std::exchange(first, false)) {
                --start;
                continue;
            }
            EXPECT_LE(ahead, 0.0) << "the position shown ran ahead of the time since Play";
            EXPECT_GE(heard.seconds, kFreshSeconds - 2 * kEndsSeconds) << "heard " << heard.seconds << " s of the file";
            EXPECT_LE(heard.seconds, kFreshSeconds + 2 * kEndsSeconds) << "heard " << heard.seconds << " s of sound";
            for (const auto& [at, length] : heard.holes)
                ADD_FAILURE() << "a hole of " << length * 1000 << " ms, " << at << " s into the sound";
            EXPECT_NEAR(heard.levelDBFS, wantDBFS, 0.5) << "heard at another level";
        }
    }
}
