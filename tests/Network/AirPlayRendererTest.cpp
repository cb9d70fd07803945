// The AirPlay renderer over a scripted queue player: what it enqueues, how it
// follows the player's ends and failures (the 0.2 s step on a test timer),
// and what the player reads from it.

#include <gtest/gtest.h>

#include <map>

#include "Network/AirPlayRenderer.h"
#include "Network/NetworkRenderer.h"

namespace quavel {
namespace {

// Stands in for the real player: the queue is a plain list of ids, and the renderer's transport,
// seek, volume and sink calls are recorded in public fields that the tests read. Nothing moves by
// itself. A test acts as the sound server by calling endFront or failFront, or by setting time,
// waiting or missing before it asks the renderer for its status.
class ScriptedQueuePlayer : public QueuePlayer {
public:
    void setEvents(Events e) override { events = std::move(e); }
    std::optional<std::string> unavailable() override { return missing; }
    Item append(const std::string& path) override {
        // Ids are never reused, not even after removeAll, so an unchanged id proves that an item
        // stayed in the queue and was not appended again with the same path.
        const Item id = next++;
        list.push_back(id);
        paths[id] = path;
        return id;
    }
    std::vector<Item> items() const override { return list; }
    // An id that is no longer listed changes nothing, so an item may be removed by the renderer
    // and again by endFront or failFront.
    void remove(Item item) override { list.erase(std::remove(list.begin(), list.end(), item), list.end()); }
    void removeAll() override { list.clear(); }
    void setPlaying(bool p) override { playing = p; }
    void seek(double s) override { seeks.push_back(s); }
    double currentTime() const override { return time; }
    bool waitingToPlay() const override { return waiting; }
    void setVolume(double v) override { volume = v; }
    void setSink(const std::string& s) override { sink = s; }
    void end() override {}

    // The current item is heard to its end, or fails; the player moves on.
    void endFront() {
        // The list must not be empty here. The id is copied first because the handler may change
        // the list, and the event comes before the removal, so the handler still finds the ended
        // item in items().
        const Item item = list.front();
        events.ended(item);
        remove(item);
    }
    // A reason of nullopt is a failure the player cannot explain; the renderer then has to supply
    // its own text.
    void failFront(std::optional<std::string> reason) {
        const Item item = list.front();
        events.failed(item, reason);
        remove(item);
    }
    std::vector<std::string> queued() const {
        std::vector<std::string> out;
        for (Item i : list) out.push_back(paths.at(i));
        return out;
    }

    Events events;
    std::optional<std::string> missing;
    std::vector<Item> list;
    std::map<Item, std::string> paths;
    Item next = 1;
    bool playing = false, waiting = false;
    std::vector<double> seeks;
    // The volume starts at -1, outside the 0 to 1 the renderer sends, so a volume that was never
    // set cannot pass for one that was.
    double time = 0, volume = -1;
    std::string sink;
};

// The codec stays FLAC whatever the path says, so the tests that expect .ogg, .opus or .dsf to be
// skipped rest on the path's extension and not on this field.
Track track(int64_t id, std::string path, std::string title = {}) {
    Track t;
    t.id = id;
    t.path = std::move(path);
    t.title = std::move(title);
    t.duration = 100;
    t.codec = "FLAC";
    t.sampleRate = 96000;
    t.bitDepth = 24;
    t.channels = 2;
    return t;
}

class AirPlayRendererTest : public ::testing::Test {
protected:
    AirPlayRendererTest() {
        auto p = std::make_unique<ScriptedQueuePlayer>();
        // The plain pointer has to be taken before the move, which leaves p null. The renderer
        // owns the player from then on, so the pointer is good only while the renderer lives.
        player = p.get();
        // The delayed step is stored instead of timed, so a test decides when it runs and can look
        // at the status before it does.
        renderer = std::make_unique<AirPlayRenderer>(std::move(p), [this](double seconds, std::function<void()> fn) {
            EXPECT_EQ(seconds, AirPlayRenderer::kEndDelay);
            later.push_back(std::move(fn));
        });
    }
    void runLater() {
        // The steps are moved out before they run: one that schedules another would otherwise grow
        // the vector being walked. A step added meanwhile waits for the next runLater.
        auto due = std::move(later);
        later.clear();
        for (auto& fn : due) fn();
    }

    ScriptedQueuePlayer* player;
    std::unique_ptr<AirPlayRenderer> renderer;
    std::vector<std::function<void()>> later;
};

using Paths = std::vector<std::string>;

TEST_F(AirPlayRendererTest, SkipsWhatAirPlayCannotCarryAndSaysWhich) {
    Track dsd = track(1, "/m/a.flac", "Uno");
    dsd.isDSD = true;
    // The first track is skipped for its DSD flag despite its .flac path, the second for its
    // extension, so play(0) lands on index 2. The .opus at index 3 is left out of the queue too,
    // but the error names only what was passed over before the first playable track. "Dos" comes
    // from the file name, as that track has no title, and .FLAC counts in capitals.
    renderer->setQueue({dsd, track(2, "/m/Dos.ogg"), track(3, "/m/c.FLAC", "Tres"), track(4, "/m/d.opus"),
                        track(5, "/m/e.m4a", "Cinco"), track(6, "/m/f.mp3", "Seis")});
    renderer->handle(CoreCommand::play(0, 0));
    EXPECT_EQ(player->queued(), (Paths{"/m/c.FLAC", "/m/e.m4a", "/m/f.mp3"}));
    EXPECT_TRUE(player->playing);
    const CoreStatus s = renderer->status();
    EXPECT_EQ(s.index, 2);
    EXPECT_EQ(s.trackID, 3);
    EXPECT_EQ(s.error, "AirPlay no admite DSD ni Ogg/Opus; se salta: Uno, Dos");
    EXPECT_EQ(s.errorSerial, kAirPlayErrorSerialBase + 1);

    std::vector<Track> five;
    // Five tracks are passed over but only three are named, with an ellipsis for the rest; the
    // .wav at index 5 is the one that plays.
    for (int i = 1; i <= 5; ++i) five.push_back(track(i, "/m/" + std::to_string(i) + ".dsf", "T" + std::to_string(i)));
    five.push_back(track(9, "/m/ok.wav"));
    renderer->setQueue(five);
    renderer->handle(CoreCommand::play(0, 0));
    EXPECT_EQ(renderer->status().error, "AirPlay no admite DSD ni Ogg/Opus; se salta: T1, T2, T3…");
    EXPECT_EQ(renderer->status().index, 5);

    // With nothing playable in the queue there is no current index at all, rather than the index
    // that was asked for.
    renderer->setQueue({track(1, "/m/a.dsf")});
    renderer->handle(CoreCommand::play(0, 0));
    EXPECT_FALSE(renderer->status().index);
    EXPECT_FALSE(renderer->status().playing);
}

TEST_F(AirPlayRendererTest, SeeksOnlyPastHalfASecond) {
    renderer->setQueue({track(1, "/m/a.flac")});
    // A start at 0.4 s is treated as the beginning and sends no seek, while 0.6 s is sent on as it
    // is.
    renderer->handle(CoreCommand::play(0, 0.4));
    EXPECT_TRUE(player->seeks.empty());
    renderer->handle(CoreCommand::play(0, 0.6));
    EXPECT_EQ(player->seeks, std::vector<double>{0.6});
    // An explicit seek before the start is clamped, so -3 reaches the player as 0.
    renderer->handle(CoreCommand::seek(-3));
    EXPECT_EQ(player->seeks.back(), 0);
}

TEST_F(AirPlayRendererTest, FollowsThePlayerToTheEndOfTheQueue) {
    renderer->setQueue({track(1, "/m/a.flac"), track(2, "/m/b.flac"), track(3, "/m/c.dsf"), track(4, "/m/d.flac")});
    renderer->handle(CoreCommand::play(0, 0));
    // The .dsf at index 2 never enters the player, so the player's third item is index 3 of the
    // queue. The index reported below must count the skipped track.
    EXPECT_EQ(player->queued(), (Paths{"/m/a.flac", "/m/b.flac", "/m/d.flac"}));
    player->endFront();
    EXPECT_EQ(renderer->status().index, 1);  // the player moved on by itself
    runLater();
    EXPECT_EQ(player->queued(), (Paths{"/m/b.flac", "/m/d.flac"}));
    player->endFront();
    runLater();
    EXPECT_EQ(renderer->status().index, 3);
    player->endFront();
    runLater();
    const CoreStatus s = renderer->status();
    EXPECT_FALSE(s.playing);  // the player's repeat can start the queue again
    EXPECT_EQ(s.index, 3);
    EXPECT_TRUE(player->list.empty());
}

TEST_F(AirPlayRendererTest, AFailedItemIsToldAndPlaybackGoesOn) {
    renderer->setQueue({track(1, "/m/a.flac"), track(2, "/m/b.flac")});
    renderer->handle(CoreCommand::play(0, 0));
    // The player's own reason is shown after "AirPlay: ". The second failure has none and gets a
    // general text, and it raises the serial to base + 2, which tells it apart from the first.
    player->failFront("Archivo dañado");
    runLater();
    CoreStatus s = renderer->status();
    EXPECT_EQ(s.error, "AirPlay: Archivo dañado");
    EXPECT_EQ(s.index, 1);
    EXPECT_TRUE(s.playing);
    player->failFront(std::nullopt);
    runLater();
    s = renderer->status();
    EXPECT_EQ(s.error, "AirPlay: no se pudo reproducir la pista");
    EXPECT_EQ(s.errorSerial, kAirPlayErrorSerialBase + 2);
    // The second failure leaves nothing to go on to, so playback ends here, unlike after the
    // first.
    EXPECT_FALSE(s.playing);
}

TEST_F(AirPlayRendererTest, MovingTheCurrentTrackKeepsItPlayingAndRebuildsWhatFollows) {
    const Track a = track(1, "/m/a.flac"), b = track(2, "/m/b.flac"), c = track(3, "/m/c.flac"), d = track(4, "/m/d.flac");
    renderer->setQueue({a, b, c, d});
    renderer->handle(CoreCommand::play(1, 0));
    // The item's id is what shows that the sound was not interrupted: if the renderer appended b
    // again, the path would match but the id would not.
    const QueuePlayer::Item current = player->list.front();
    renderer->setQueue({d, c, a, b});
    EXPECT_EQ(player->list.front(), current);
    EXPECT_EQ(player->queued(), (Paths{"/m/b.flac"}));  // nothing after it now
    // b moves from index 3 to index 0. Its item stays in front, and d and a are appended behind it
    // in the new order.
    renderer->setQueue({b, d, a});
    EXPECT_EQ(renderer->status().index, 0);
    EXPECT_EQ(player->queued(), (Paths{"/m/b.flac", "/m/d.flac", "/m/a.flac"}));
}

TEST_F(AirPlayRendererTest, TransportVolumeAndStatus) {
    // Volumes are clamped to 0 to 1 before they reach the player: 1.7 becomes 1 and -0.2 becomes
    // 0.
    renderer->setVolume(1.7);
    EXPECT_EQ(player->volume, 1);
    renderer->setVolume(-0.2);
    EXPECT_EQ(player->volume, 0);
    renderer->setQueue({track(1, "/m/a.flac")});
    renderer->handle(CoreCommand::play(0, 0));
    player->waiting = true;
    player->time = 12.5;
    CoreStatus s = renderer->status();
    EXPECT_EQ(s.loading, "Conectando con AirPlay…");
    EXPECT_EQ(s.position, 12.5);
    EXPECT_EQ(s.decode, "FFmpeg → AirPlay (ALAC 16/44,1)");
    EXPECT_EQ(s.output.deviceUID, "airplay");
    EXPECT_EQ(s.output.transport, "AirPlay");
    // The output describes what is sent, 44.1 kHz and 16 bits, while the source keeps the file's
    // own 96 kHz.
    EXPECT_EQ(s.output.streamRate, 44100);
    EXPECT_EQ(s.output.physicalBits, 16);
    EXPECT_EQ(s.source->sampleRate, 96000);
    renderer->handle(CoreCommand::pause(true));
    EXPECT_FALSE(player->playing);
    // The player still reports waiting here, so it is the pause that hides the connecting text.
    EXPECT_FALSE(renderer->status().loading);
    // A reconfigure must not resume a paused track.
    renderer->handle(CoreCommand::reconfigure());
    EXPECT_TRUE(renderer->status().paused);
    renderer->handle(CoreCommand::stop());
    s = renderer->status();
    EXPECT_FALSE(s.index);
    EXPECT_FALSE(s.playing);
    EXPECT_FALSE(s.paused);
    EXPECT_TRUE(player->list.empty());
}

TEST_F(AirPlayRendererTest, WithoutASoundServerNothingPlaysAndTheReasonIsShown) {
    // Set before play, since the renderer has to ask the player before it appends anything; the
    // reason is shown word for word after the prefix.
    player->missing = "no hay ningún servidor de sonido (PulseAudio o PipeWire) en marcha";
    renderer->setQueue({track(1, "/m/a.flac")});
    renderer->handle(CoreCommand::play(0, 0));
    const CoreStatus s = renderer->status();
    EXPECT_FALSE(s.playing);
    EXPECT_EQ(s.error,
              "AirPlay no está disponible: no hay ningún servidor de sonido (PulseAudio o PipeWire) en marcha");
    EXPECT_TRUE(player->list.empty());
}

TEST(NetworkRenderer, ChromecastsAndUPnPRenderersCanBeUsed) {
    NetworkDevice cast;
    cast.kind = NetworkDevice::Cast{};
    cast.port = 8009;
    NetworkDevice upnp;
    // No port is set for this one and it is still accepted: it is reached through its control URL,
    // whereas a Cast device needs a port.
    upnp.kind = NetworkDevice::UPnP{"http://192.168.1.20/ctl", std::nullopt};
    EXPECT_NE(NetworkRenderer::make(cast), nullptr);
    EXPECT_NE(NetworkRenderer::make(upnp), nullptr);
    cast.port = 0;  // no port to reach it at
    EXPECT_EQ(NetworkRenderer::make(cast), nullptr);
}

}  // namespace
}  // namespace quavel
