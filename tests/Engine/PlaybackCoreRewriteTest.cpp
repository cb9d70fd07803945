// A playing FLAC file rewritten in place by a tagger: what is heard goes on
// from the frame it was at, gapless and exact, through the file opened again;
// a file left unreadable is passed over as any entry that cannot be opened.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Engine/DecoderFactory.h"
#include "EngineTestLanguage.h"
#include "PlaybackCoreHarness.h"
#include "support/AudioFixtures.h"
#include "support/TestEnvironment.h"

using namespace quavel;
using namespace quavel::test;

namespace {

constexpr int kRate = 44100;
constexpr int64_t kFrames = 6 * kRate;  // twice what the ring holds

std::string makeFlac(const std::string& dir, const std::string& name) {
    const std::string wav = makeNoiseWav(dir, name + ".wav", kRate, 16, kFrames);
    const std::string flac = dir + "/" + name + ".flac";
    runOk("flac", {"-s", "-f", "--padding=0", "-o", flac, wav});
    return flac;
}

// The file's frames as the ring carries them, from libFLAC's decode.
std::vector<float> heardFrom(const std::string& flac) {
    std::vector<float> out;
    for (int32_t v : flacReference(flac, 16)) out.push_back(float(v) / 32768.0f);
    return out;
}

// Saves the same audio behind a longer tag into the file itself, as a tagger
// that truncates and writes does.
void truncateAndWrite(const std::string& flac) {
    const std::string retagged = flac + ".retagged.flac";
    ASSERT_TRUE(writeFile(retagged, readFile(flac)));
    runOk("metaflac", {"--set-tag=COMMENT=" + std::string(40000, 'x'), retagged});
    const std::string bytes = readFile(retagged);
    ASSERT_GT(bytes.size(), readFile(flac).size());
    ASSERT_FALSE(bytes.empty());
    const int fd = ::open(flac.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::close(fd);
}

// mutagen, as a tagger runs it: the audio moved further into the same file.
void mutagenSave(const std::string& flac) {
    runOk("python3", {"-c",
                      "import sys, mutagen.flac\n"
                      "f = mutagen.flac.FLAC(sys.argv[1])\n"
                      "f['comment'] = 'x' * 40000\n"
                      "f.save()\n",
                      flac});
}

void truncateOnly(const std::string& flac) {
    const int fd = ::open(flac.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ::close(fd);
}

struct Played {
    std::vector<float> heard;
    CoreStatus status;
};

// Plays `first` (then `second`), rewrites `first` a second in, and renders
// `frames` frames in all.
Played playThroughRewrite(const std::string& first, const std::string& second, void (*rewrite)(const std::string&),
                          int64_t frames) {
    CoreHarness h;
    h.realFiles = [](const std::string& path, DSDOutputMode mode, double gain,
                     const std::function<bool(double)>& allowed) { return DecoderFactory::open(path, mode, gain, allowed); };
    h.start();
    Track a = h.track(first, {});
    Track b = h.track(second, {});
    h.core->setQueue({a, b});
    h.core->send(CoreCommand::play(0, 0));
    h.waitRunning();
    h.render(kRate);
    // The decode thread is ahead by what the ring holds and waits for room:
    // the rewrite lands between the frames it has read and those it reads
    // next, however long the tagger takes.
    h.waitRingFull();
    rewrite(first);
    h.render(frames - kRate);
    return {h.port->capturesCopy().front(), h.core->status()};
}

}  // namespace

TEST(PlaybackCoreRewrite, AFileRewrittenInPlacePlaysOnGaplessAndExact) {
    useSpanish();
    struct Case {
        const char* name;
        void (*rewrite)(const std::string&);
    };
    for (const Case& c : {Case{"truncated and written whole", truncateAndWrite}, Case{"saved by mutagen", mutagenSave}}) {
        SCOPED_TRACE(c.name);
        const std::string dir = makeTempDir("rewrite");
        const std::string a = makeFlac(dir, "a");
        const std::string b = makeFlac(dir, "b");
        const std::vector<float> expected = heardFrom(a);
        ASSERT_EQ(expected.size(), size_t(kFrames) * 2);
        const Played played = playThroughRewrite(a, b, c.rewrite, kFrames);
        EXPECT_EQ(played.status.errorSerial, 0) << played.status.error.value_or("");
        ASSERT_EQ(played.heard.size(), expected.size());
        size_t first = 0;
        while (first < expected.size() && played.heard[first] == expected[first]) ++first;
        EXPECT_EQ(first, expected.size()) << "heard differs from frame " << first / 2;
        // The file is the tagger's.
        EXPECT_EQ(heardFrom(a), expected);
    }
}

TEST(PlaybackCoreRewrite, AFileLeftUnreadableIsPassedOverAsAnyFailingEntry) {
    useSpanish();
    const std::string dir = makeTempDir("rewrite");
    const std::string a = makeFlac(dir, "a");
    const std::string b = makeFlac(dir, "b");
    const std::vector<float> first = heardFrom(a), second = heardFrom(b);
    const Played played = playThroughRewrite(a, b, truncateOnly, 4 * kRate);
    // What was read before the rewrite is heard, then the next entry from its
    // first frame, gapless.
    size_t cut = 0;
    while (cut < played.heard.size() && played.heard[cut] == first[cut]) ++cut;
    ASSERT_GE(cut, size_t(kRate) * 2);
    ASSERT_LT(cut, first.size());
    ASSERT_EQ(cut % 2, 0u);
    const std::vector<float> rest(played.heard.begin() + std::ptrdiff_t(cut), played.heard.end());
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), second.begin())) << "the next entry is not heard from its start";
    EXPECT_EQ(played.status.index, 1);
    EXPECT_EQ(played.status.errorSerial, 1);
    EXPECT_NE(played.status.error.value_or("").find(a), std::string::npos) << played.status.error.value_or("");
}
