// A running Quavel plays a 32-bit FLAC at 100 % of its own volume to the
// device every bit as encoded (before, through floats: its bottom 8 bits
// lost). It plays a 32-bit FLAC whose stream information states no
// length and whose bytes after the last frame are no frame (an ID3v1 tag, a
// last frame cut short) however it is reached: played first, by a gapless
// join, after a change of format, by a crossfade. Before, the program ended
// (std::terminate on the FLAC reader's error, exit 134) 2-3 s after Play at a
// join, and refused the file played first.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "API/endtoend/RunningQuavel.h"
#include "support/AudioFixtures.h"
#include "support/Loopback.h"
#include "support/TestEnvironment.h"

namespace quavel::test {
namespace {

constexpr int64_t kFrames = 66000;

// The music folder: alpha.flac and beta.flac of stated length (32 bits, 44.1
// and 48 kHz), tagged.flac and cutshort.flac of unstated length (44.1 kHz),
// 1.5 s each.
bool writeMusic(const std::string& folder) {
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    const int64_t frames = kFrames;
    bool ok = writeFlac32(folder + "/alpha.flac", 44100, noise32(frames, 1)) &&
              writeFlac32(folder + "/beta.flac", 48000, noise32(frames, 2)) &&
              makeUnstatedFlac32(folder + "/tagged.flac", 44100, noise32(frames, 3), FlacEnding::id3v1) > 0 &&
              makeUnstatedFlac32(folder + "/cutshort.flac", 44100, noise32(frames, 4), FlacEnding::lastFrameCut) > 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().extension() != ".flac" || e.path().string().find(".whole.") != std::string::npos) {
            fs::remove(e.path());
            continue;
        }
        fs::last_write_time(e.path(), fs::file_time_type::clock::now() - std::chrono::hours(24));
    }
    return ok;
}

// The id of the track of this title (the file's name).
std::optional<int64_t> idOf(RunningQuavel& app, const std::string& title) {
    const Json found = app.call("GET", "/v1/search?q=" + title).body;
    for (const Json& t : found.value("tracks", Json::array()))
        if (t.value("title", std::string()) == title) return t.value("id", int64_t(0));
    return std::nullopt;
}

// Plays `queue` (titles) and waits until the last is heard and the queue ends.
void playsToTheEnd(RunningQuavel& app, const std::vector<std::string>& queue) {
    Json trackIds = Json::array();
    for (const std::string& title : queue) {
        const auto id = idOf(app, title);
        ASSERT_TRUE(id) << title << " not found: " << app.call("GET", "/v1/search?q=" + title).text;
        trackIds.push_back(*id);
    }
    ASSERT_EQ(app.call("POST", "/v1/play", Json{{"track_ids", trackIds}}.dump()).code, 200);
    const int64_t last = trackIds.back().get<int64_t>();
    ASSERT_TRUE(app.waitForStatus([&](const Json& s) {
        return s.value("state", std::string()) == "playing" && s.contains("track") && s["track"].value("id", int64_t(0)) == last;
    })) << app.call("GET", "/v1/status").text << app.output();
    ASSERT_TRUE(app.waitForState("stopped")) << app.call("GET", "/v1/status").text << app.output();
    const Json status = app.call("GET", "/v1/status").body;
    EXPECT_FALSE(status.contains("last_error")) << status.dump();
}

}  // namespace

TEST(UnstatedLength, TheProgramPlaysAFlacOfUnstatedLengthHoweverItIsReachedAndRunsOn) {
    ASSERT_TRUE(bringLoopbackUp());
    const std::string root = makeTempDir("unstatedapp");
    ASSERT_TRUE(writeMusic(root + "/music"));
    for (const bool crossfade : {false, true}) {
        SCOPED_TRACE(crossfade ? "crossfade on" : "crossfade off");
        RunningQuavel app(root + (crossfade ? "/appfade" : "/app"));
        if (crossfade) app.setSetting("crossfade", 0.2);
        std::string why;
        ASSERT_TRUE(app.startWithLibrary(root + "/music", 4, &why)) << why;
        if (!crossfade) {
            playsToTheEnd(app, {"alpha"});
            // The device (ALSA's file plugin) took 32-bit frames: the file's own.
            // Through floats every sample's bottom 8 bits go, so no stretch
            // would match; a machine busy enough to run the device dry may
            // break the track into pieces, so it is looked for stretch by
            // stretch, in order.
            const std::vector<int32_t> alpha = noise32(kFrames, 1);
            const std::string heard = readFile(root + "/app/out.raw");
            constexpr size_t kStretch = 1000 * 4;
            size_t found = 0, stretches = 0, at = 0;
            for (size_t from = 0; from + kStretch <= alpha.size() * 4; from += kStretch, ++stretches) {
                const size_t place =
                    heard.find(std::string_view(reinterpret_cast<const char*>(alpha.data()) + from, kStretch), at);
                if (place == std::string::npos) continue;
                ++found;
                at = place + kStretch;
            }
            EXPECT_GE(found * 20, stretches * 19) << "not heard bit-exact: " << found << " of " << stretches << " stretches";
        }
        for (const std::string file : {"tagged", "cutshort"}) {
            SCOPED_TRACE(file);
            if (!crossfade) {
                playsToTheEnd(app, {file});          // played first
                playsToTheEnd(app, {"beta", file});   // after a change of format
            }
            playsToTheEnd(app, {"alpha", file});  // a gapless join, or a crossfade
        }
        EXPECT_EQ(app.call("GET", "/v1/status").code, 200) << app.output();
        app.stop();
    }
}

}  // namespace quavel::test
