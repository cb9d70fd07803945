// The waveform store: the outline of fake decoders (binning edge cases), of
// an ffmpeg-made FLAC against bins computed here from libFLAC's decode, the
// memory and disk caches, and a load superseded while its decode waits.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>
#include <map>
#include <stdexcept>

#include "Engine/TrackDecoder.h"
#include "Library/MetadataReader.h"
#include "Library/WaveformStore.h"
#include "support/AudioFixtures.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

namespace fs = std::filesystem;
using Peaks = WaveformStore::Peaks;

// Delivers the frames it holds in reads of any size; may claim another
// length and may throw after a number of frames.
class FakeDecoder : public TrackDecoder {
public:
    FakeDecoder(std::vector<float> samples, int channels, int64_t stated = -1, int64_t throwAfter = -1)
        : samples_(std::move(samples)), channels_(channels),
          stated_(stated >= 0 ? stated : int64_t(samples_.size()) / channels), throwAfter_(throwAfter) {}
    const SourceFormat& source() const override { return format_; }
    double outputRate() const override { return 44100; }
    int channels() const override { return channels_; }
    int64_t totalFrames() const override { return stated_; }
    int64_t position() const override { return at_; }
    bool isDoP() const override { return false; }
    std::string decodeDescription() const override { return "fake"; }
    int64_t read(float* out, int64_t frames) override {
        if (throwAfter_ >= 0 && at_ >= throwAfter_) throw std::runtime_error("read failed");
        const int64_t total = int64_t(samples_.size()) / channels_;
        int64_t n = std::min(frames, total - at_);
        if (throwAfter_ >= 0) n = std::min(n, throwAfter_ - at_);
        std::copy_n(samples_.begin() + at_ * channels_, n * channels_, out);
        at_ += n;
        return n;
    }
    void seek(int64_t frame) override { at_ = frame; }

private:
    std::vector<float> samples_;
    int channels_;
    int64_t stated_;
    int64_t throwAfter_;
    int64_t at_ = 0;
    SourceFormat format_;
};

std::vector<float> ramp(int64_t frames, int channels, float level = 0.5f) {
    std::vector<float> s(size_t(frames * channels));
    for (int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) s[size_t(f * channels + c)] = level * float(f % 7 + 1) / 7.0f;
    return s;
}

const auto never = [] { return false; };

// The bins that received a value.
std::vector<int> touched(const Peaks& peaks) {
    std::vector<int> out;
    for (size_t i = 0; i < peaks.size(); ++i)
        if (peaks[i] > 0) out.push_back(int(i));
    return out;
}

// Runs the event loop until `done` holds (at most 20 s of waiting for events).
bool await(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

Track trackAt(const std::string& path, int64_t size = 1000, double mtime = 1712345678.0) {
    Track t;
    t.path = path;
    t.size = size;
    t.mtime = mtime;
    return t;
}

TEST(WaveformStore, BinsFollowTheFramesPositionInTheStatedLength) {
    {  // 100 frames: frame F lands in bin ⌊F × 4.8⌋
        FakeDecoder d(std::vector<float>(100, 0.25f), 1);
        const auto outline = WaveformStore::compute(d, never);
        ASSERT_TRUE(outline && outline->complete);
        const std::vector<int> bins = touched(outline->peaks);
        ASSERT_EQ(bins.size(), 100u);
        EXPECT_EQ(std::vector<int>(bins.begin(), bins.begin() + 5), (std::vector<int>{0, 4, 9, 14, 19}));
        EXPECT_FLOAT_EQ(outline->peaks[0], 1.0f);
    }
    {  // a stated length of 0: the first frame in bin 0, every later one in bin 479
        FakeDecoder d(std::vector<float>(50, 0.5f), 1, 0);
        const auto outline = WaveformStore::compute(d, never);
        ASSERT_TRUE(outline);
        EXPECT_EQ(touched(outline->peaks), (std::vector<int>{0, 479}));
    }
    {  // frames beyond the stated length all fall in the last bin
        std::vector<float> s(960, 0.1f);
        s.push_back(0.9f);  // frame 960, past the stated 480
        FakeDecoder d(s, 1, 480);
        const auto outline = WaveformStore::compute(d, never);
        ASSERT_TRUE(outline);
        EXPECT_FLOAT_EQ(outline->peaks[479], 1.0f);
        EXPECT_LT(outline->peaks[478], 1.0f);
    }
}

TEST(WaveformStore, EveryChannelCountsAndSilenceGivesZeros) {
    // Stereo, 480 frames (one per bin): the right channel of frame 7 is the loudest.
    std::vector<float> s(960, 0.1f);
    s[2 * 7 + 1] = -0.8f;
    FakeDecoder d(s, 2);
    const auto outline = WaveformStore::compute(d, never);
    ASSERT_TRUE(outline);
    EXPECT_FLOAT_EQ(outline->peaks[7], 1.0f);
    EXPECT_NEAR(outline->peaks[6], std::pow(0.1f / 0.8f, 0.7f), 1e-6);

    FakeDecoder silent(std::vector<float>(4800, 0.0f), 2);
    const auto quiet = WaveformStore::compute(silent, never);
    ASSERT_TRUE(quiet);
    EXPECT_EQ(quiet->peaks, Peaks(480, 0.0f));

    FakeDecoder empty({}, 2);
    EXPECT_FALSE(WaveformStore::compute(empty, never));
}

TEST(WaveformStore, AReadErrorKeepsWhatWasReadButIsNotComplete) {
    FakeDecoder d(ramp(48000, 2), 2, -1, 20000);
    const auto outline = WaveformStore::compute(d, never);
    ASSERT_TRUE(outline);
    EXPECT_FALSE(outline->complete);
    EXPECT_GT(outline->peaks[0], 0.0f);
    EXPECT_EQ(outline->peaks[479], 0.0f);
}

TEST(WaveformStore, CancellationBeforeTheFirstReadOrAfterABlockGivesNothing) {
    FakeDecoder before(ramp(100000, 2), 2);
    EXPECT_FALSE(WaveformStore::compute(before, [] { return true; }));
    EXPECT_EQ(before.position(), 0);

    int asked = 0;
    FakeDecoder after(ramp(100000, 2), 2);
    EXPECT_FALSE(WaveformStore::compute(after, [&] { return ++asked > 1; }));
    EXPECT_EQ(after.position(), WaveformStore::kBlockFrames);
}

TEST(WaveformStore, KeyHashesPathSizeAndExactModificationTime) {
    // FNV-1a 64 of the key text, lower-case hex without leading zeros.
    EXPECT_EQ(WaveformStore::key(trackAt("", 0, 0)), "502a7444bca42013") << "of \"|0|0.0\"";
    const std::string whole = WaveformStore::key(trackAt("/m/a.flac", 1234, 1712345678.0));
    const std::string fraction = WaveformStore::key(trackAt("/m/a.flac", 1234, 1712345678.25));
    EXPECT_NE(whole, fraction);
    EXPECT_NE(whole, WaveformStore::key(trackAt("/m/a.flac", 1235, 1712345678.0)));
    EXPECT_EQ(whole.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(WaveformStore, CacheFilesOfAnyOtherShapeAreAbsent) {
    const std::string dir = test::makeTempDir("wfread");
    Peaks good(480, 0.5f);
    ASSERT_TRUE(WaveformStore::writeFile(dir + "/good.wf", good));
    EXPECT_EQ(fs::file_size(dir + "/good.wf"), 1920u);
    EXPECT_EQ(WaveformStore::readFile(dir + "/good.wf"), good);

    const std::string bytes = test::readFile(dir + "/good.wf");
    test::writeFile(dir + "/short.wf", bytes.substr(0, 1919));
    test::writeFile(dir + "/long.wf", bytes + "x");
    Peaks bad = good;
    bad[17] = std::nanf("");
    WaveformStore::writeFile(dir + "/nan.wf", bad);
    bad[17] = 1.5f;
    WaveformStore::writeFile(dir + "/big.wf", bad);
    for (const char* name : {"short", "long", "nan", "big", "missing"})
        EXPECT_FALSE(WaveformStore::readFile(dir + "/" + name + ".wf")) << name;
}

// The outline of an ffmpeg-made FLAC equals the bins computed here from
// libFLAC's decode of the same file.
TEST(WaveformStore, FlacOutlineMatchesBinsOfTheDecodedSamples) {
    const std::string dir = test::makeTempDir("wfflac");
    const std::string flac = dir + "/tone.flac";
    // Left swells from silence, right stays at 0.4: the right channel is the
    // loudest in the first part, the left one later.
    ASSERT_TRUE(test::runOk("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                                       "aevalsrc=sin(440*2*PI*t)*t/3|0.4*sin(220*2*PI*t):s=44100:d=3", "-c:a",
                                       "flac", "-sample_fmt", "s16", "-y", flac}));
    const std::vector<int32_t> samples = test::flacReference(flac, 16);
    ASSERT_EQ(samples.size(), size_t(2 * 132300));

    const int64_t frames = int64_t(samples.size() / 2);
    std::vector<float> bins(480, 0.0f);
    for (int64_t f = 0; f < frames; ++f) {
        const size_t bin = size_t(std::min<int64_t>(f * 480 / frames, 479));
        for (int c = 0; c < 2; ++c)
            bins[bin] = std::max(bins[bin], std::fabs(float(samples[size_t(2 * f + c)]) / 32768.0f));
    }
    const float loudest = *std::max_element(bins.begin(), bins.end());

    WaveformStore store(dir + "/cache");
    // Recorded as the library records it: the file's own size and time.
    const auto stamp = MetadataReader::stamp(flac);
    ASSERT_TRUE(stamp);
    Track t = trackAt(flac, stamp->size, stamp->mtime);
    store.load(t);
    ASSERT_TRUE(await([&] { return !store.peaks().empty(); }));
    ASSERT_EQ(store.peaks().size(), 480u);
    for (size_t i = 0; i < 480; ++i)
        ASSERT_NEAR(store.peaks()[i], std::pow(bins[i] / loudest, 0.7f), 1e-5) << "bin " << i;
    EXPECT_EQ(fs::file_size(store.cacheFile(t)), 1920u);
    EXPECT_EQ(WaveformStore::readFile(store.cacheFile(t)), store.peaks());
}

class CountingOpener {
public:
    std::map<std::string, std::vector<float>> files;  // path → mono samples
    std::map<std::string, int64_t> throwAfter;
    std::atomic<int> opens{0};

    WaveformStore::Opener opener() {
        return [this](const std::string& path) -> std::unique_ptr<TrackDecoder> {
            ++opens;
            const auto it = files.find(path);
            if (it == files.end()) throw std::runtime_error("no such file");
            const auto stop = throwAfter.find(path);
            return std::make_unique<FakeDecoder>(it->second, 1, -1, stop == throwAfter.end() ? -1 : stop->second);
        };
    }
};

TEST(WaveformStore, SecondRequestsAreCacheHitsInMemoryAndOnDisk) {
    const std::string dir = test::makeTempDir("wfcache");
    CountingOpener source;
    source.files["/m/a.flac"] = ramp(5000, 1, 0.3f);
    source.files["/m/b.flac"] = ramp(7000, 1, 0.6f);
    const Track a = trackAt("/m/a.flac"), b = trackAt("/m/b.flac");

    WaveformStore store(dir, source.opener());
    store.load(a);
    ASSERT_TRUE(await([&] { return !store.peaks().empty(); }));
    const Peaks first = store.peaks();
    store.load(a);  // the same path: nothing happens
    store.load(b);
    EXPECT_TRUE(store.peaks().empty());
    ASSERT_TRUE(await([&] { return !store.peaks().empty(); }));
    EXPECT_EQ(source.opens, 2);
    store.load(a);  // from memory, at once
    EXPECT_EQ(store.peaks(), first);
    EXPECT_EQ(store.memoryEntries(), 2u);

    // Another run: read from the disk cache, nothing decoded.
    CountingOpener none;
    WaveformStore again(dir, none.opener());
    again.load(a);
    ASSERT_TRUE(await([&] { return !again.peaks().empty(); }));
    EXPECT_EQ(again.peaks(), first);
    EXPECT_EQ(none.opens, 0);

    store.load(std::nullopt);
    EXPECT_EQ(store.path(), std::nullopt);
    EXPECT_TRUE(store.peaks().empty());
}

// A file replaced at its path while the program was closed: the library's
// record still gives the old size and time until the rescan, yet the outline
// shown is the new file's, at once and after the record catches up.
TEST(WaveformStore, AnOutlineFollowsTheFileAsItIsNotTheLibrarysRecord) {
    const std::string dir = test::makeTempDir("wfreplaced");
    const std::string path = test::makeTempDir("wfmusic") + "/a.flac";
    // Loud then quiet, and the other way round: two outlines that differ.
    const auto halves = [](float first, float second) {
        std::vector<float> s(9600);
        for (size_t i = 0; i < s.size(); ++i) s[i] = i < s.size() / 2 ? first : second;
        return s;
    };
    const auto recorded = [&path] {
        Track t = trackAt(path);
        const auto stamp = MetadataReader::stamp(path);
        t.size = stamp ? stamp->size : -1;
        t.mtime = stamp ? stamp->mtime : -1;
        return t;
    };
    CountingOpener source;
    source.files[path] = halves(0.9f, 0.1f);
    ASSERT_TRUE(test::writeFile(path, "old file"));
    const Track old = recorded();
    Peaks before;
    {
        WaveformStore store(dir, source.opener());
        store.load(old);
        ASSERT_TRUE(await([&] { return !store.peaks().empty(); }));
        before = store.peaks();
    }
    // Replaced: other bytes, another size and time.
    source.files[path] = halves(0.1f, 0.9f);
    ASSERT_TRUE(test::writeFile(path, "the new file, longer"));
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));

    WaveformStore store(dir, source.opener());
    store.load(old);  // the record before the rescan
    ASSERT_TRUE(await([&] { return !store.peaks().empty(); }));
    const Peaks after = store.peaks();
    EXPECT_NE(after, before);
    EXPECT_GT(after[479], after[0]);
    // The rescan's record: the same outline, from the disk without a decode.
    const int opens = source.opens;
    store.load(recorded());
    ASSERT_TRUE(await([&] { return !store.peaks().empty(); }));
    EXPECT_EQ(store.peaks(), after);
    EXPECT_EQ(source.opens, opens);
}

TEST(WaveformStore, DamagedCacheFileIsComputedAgainAndAPartialOutlineIsNotKept) {
    const std::string dir = test::makeTempDir("wfdamage");
    CountingOpener source;
    source.files["/m/a.flac"] = ramp(5000, 1);
    source.files["/m/cut.flac"] = ramp(9000, 1);
    source.throwAfter["/m/cut.flac"] = 3000;
    const Track a = trackAt("/m/a.flac"), cut = trackAt("/m/cut.flac");

    WaveformStore store(dir, source.opener());
    test::writeFile(store.cacheFile(a), std::string(1919, '\0'));
    store.load(a);
    ASSERT_TRUE(await([&] { return !store.peaks().empty(); }));
    EXPECT_EQ(source.opens, 1);
    EXPECT_EQ(fs::file_size(store.cacheFile(a)), 1920u);

    // A read error part-way: shown now, never written, so a later run tries again.
    store.load(cut);
    ASSERT_TRUE(await([&] { return !store.peaks().empty(); }));
    EXPECT_EQ(store.peaks()[479], 0.0f);
    EXPECT_FALSE(fs::exists(store.cacheFile(cut)));
}

TEST(WaveformStore, MemoryStartsAfreshWhenThe201stOutlineArrives) {
    const std::string dir = test::makeTempDir("wfmemory");
    CountingOpener source;
    for (int i = 0; i <= 200; ++i) source.files["/m/" + std::to_string(i)] = ramp(500, 1);
    WaveformStore store(dir, source.opener());
    for (int i = 0; i <= 200; ++i) {
        store.load(trackAt("/m/" + std::to_string(i)));
        ASSERT_TRUE(await([&] { return !store.peaks().empty(); }));
        EXPECT_EQ(store.memoryEntries(), i < 200 ? size_t(i + 1) : 0u) << i;
    }
}

TEST(WaveformStore, ASupersededLoadStopsWritesNothingAndNeverPublishes) {
    const std::string dir = test::makeTempDir("wfcancel");
    std::promise<void> entered, gate;
    std::shared_future<void> opened = gate.get_future().share();
    CountingOpener source;
    source.files["/m/new.flac"] = ramp(4000, 1, 0.9f);
    auto plain = source.opener();
    int calls = 0;
    WaveformStore store(dir, [&](const std::string& path) {
        if (++calls == 1) {
            entered.set_value();
            opened.wait();  // held open until the next load has been made
            return std::unique_ptr<TrackDecoder>(std::make_unique<FakeDecoder>(ramp(400000, 1), 1));
        }
        return plain(path);
    });
    const Track old = trackAt("/m/old.flac"), fresh = trackAt("/m/new.flac");
    store.load(old);
    entered.get_future().wait();
    store.load(fresh);
    gate.set_value();
    ASSERT_TRUE(await([&] { return !store.peaks().empty(); }));
    EXPECT_EQ(store.path(), "/m/new.flac");
    EXPECT_FALSE(fs::exists(store.cacheFile(old)));
    EXPECT_TRUE(fs::exists(store.cacheFile(fresh)));
    EXPECT_EQ(store.memoryEntries(), 1u);
}

}  // namespace
}  // namespace quavel
