// The player on the desktop's media controls, checked with the real client:
// a private session bus per test, a player on a scripted engine, and
// playerctl (and dbus-send for a raw call) talking to it.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTest>
#include <QUrl>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "Library/ArtworkStore.h"
#include "Player/NowPlaying.h"
#include "Platform/MprisService.h"
#include "PlayerHarness.h"
#include "support/Tools.h"

namespace quavel {
namespace {

using test::PlayerHarness;

std::string trimmed(const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); }

class NowPlayingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A bus of our own; the clients started below find it through the environment.
        daemon_.start(QString::fromStdString(test::toolPath("dbus-daemon")),
                      {"--session", "--nofork", "--print-address=1",
                       QString::fromStdString("--address=unix:tmpdir=" + test::makeTempDir("bus"))});
        ASSERT_TRUE(daemon_.waitForStarted(10000));
        ASSERT_TRUE(daemon_.waitForReadyRead(10000));
        const std::string address = trimmed(daemon_.readLine().toStdString());
        ASSERT_FALSE(address.empty());
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        static std::atomic<int> serial{0};
        busName_ = QStringLiteral("now-playing-test-%1").arg(serial++);
        bus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(QString::fromStdString(address), busName_));
        ASSERT_TRUE(bus_->isConnected());

        // Two tracks of one album whose folder holds a cover, then another album.
        const std::string folder = test::makeTempDir("album");
        QImage cover(800, 800, QImage::Format_RGB32);
        cover.fill(Qt::darkCyan);
        ASSERT_TRUE(cover.save(QString::fromStdString(folder + "/cover.png")));
        tracks_ = {test::makeTrack(1, "Ana", "Norte", "Jazz"), test::makeTrack(2, "Ana", "Norte"),
                   test::makeTrack(3, "Bea", "Sur")};
        tracks_[0].path = folder + "/01.flac";
        tracks_[1].path = folder + "/02.flac";
        tracks_[0].discNo = 1;

        art_ = std::make_unique<ArtworkStore>(test::makeTempDir("art"));
        player_ = &h_.start();
        nowPlaying_ = std::make_unique<NowPlaying>(*player_, art_.get());
        QString error;
        ASSERT_TRUE(nowPlaying_->start(*bus_, &error)) << error.toStdString();
    }

    void TearDown() override {
        nowPlaying_.reset();
        bus_.reset();
        QDBusConnection::disconnectFromBus(busName_);
        daemon_.kill();
        daemon_.waitForFinished(5000);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    // playerctl against our player; standard output, trimmed.
    std::string ctl(std::vector<std::string> args) {
        args.insert(args.begin(), {"-p", "quavel"});
        const test::ToolResult r = test::runToolServing("playerctl", args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return trimmed(r.out);
    }

    // The queue playing entry `index` (its track loaded) at `position`.
    void hear(int index, double position, bool paused = false) {
        CoreStatus s = PlayerHarness::playing(index, position, paused);
        s.trackID = tracks_[size_t(index)].id;
        s.duration = 200;
        h_.tick(s);
    }

    void startQueue() {
        player_->play(tracks_, 0);
        hear(0, 10);
        h_.engine->commands.clear();
    }

    std::vector<CoreCommand>& sent() { return h_.engine->commands; }

    QProcess daemon_;
    QString busName_;
    std::unique_ptr<QDBusConnection> bus_;
    PlayerHarness h_;
    Player* player_ = nullptr;
    std::vector<Track> tracks_;
    std::unique_ptr<ArtworkStore> art_;
    std::unique_ptr<NowPlaying> nowPlaying_;
};

TEST_F(NowPlayingTest, StatusAndMetadataFollowThePlayer) {
    EXPECT_EQ(ctl({"status"}), "Stopped");
    startQueue();
    EXPECT_EQ(ctl({"status"}), "Playing");
    EXPECT_EQ(ctl({"metadata", "--format",
                   "{{mpris:trackid}}|{{xesam:title}}|{{xesam:artist}}|{{xesam:album}}|{{mpris:length}}|"
                   "{{xesam:genre}}|{{xesam:discNumber}}"}),
              "'/org/quavel/Quavel/track/1'|T1|Ana|Norte|200000000|Jazz|1");

    // The cover arrives from the store's queue; clients get its cached 600 px file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return nowPlaying_->service().metadata().contains("mpris:artUrl"); }, 10000));
    const QUrl artUrl(QString::fromStdString(ctl({"metadata", "mpris:artUrl"})));
    ASSERT_TRUE(artUrl.isLocalFile()) << artUrl.toString().toStdString();
    QImageReader reader(artUrl.toLocalFile());
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.size(), QSize(600, 600));

    hear(0, 10.05, true);
    EXPECT_EQ(ctl({"status"}), "Paused");

    // The next album has no cover: its entry carries none, not the old one.
    hear(2, 0);
    EXPECT_EQ(ctl({"metadata", "--format", "{{mpris:trackid}}|{{xesam:title}}|{{mpris:artUrl}}"}),
              "'/org/quavel/Quavel/track/3'|T3|");

    // A Next that waits for the output plays by itself once it takes audio:
    // playing, as the player says, not stopped.
    CoreStatus waits;
    waits.index = 2;
    waits.awaitingDevice = true;
    h_.tick(waits);
    h_.clock.advance(0.2);
    h_.tick(waits);
    EXPECT_EQ(ctl({"status"}), "Playing");

    // Nothing loaded: stopped with no metadata.
    CoreStatus none;
    h_.tick(none);
    EXPECT_EQ(ctl({"status"}), "Stopped");
    EXPECT_TRUE(nowPlaying_->service().metadata().isEmpty());
}

TEST_F(NowPlayingTest, TransportCommandsDriveThePlayer) {
    startQueue();
    ctl({"play-pause"});
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent().back(), CoreCommand::pause(true));

    hear(0, 11, true);
    ctl({"play"});
    EXPECT_EQ(sent().back(), CoreCommand::pause(false));
    hear(0, 11);
    const size_t before = sent().size();
    ctl({"play"});
    EXPECT_EQ(sent().size(), before) << "play while playing does nothing";

    ctl({"pause"});
    EXPECT_EQ(sent().back(), CoreCommand::pause(true));
    ctl({"next"});
    EXPECT_EQ(sent().back(), CoreCommand::play(1, 0));
    ctl({"stop"});
    EXPECT_EQ(sent().back(), CoreCommand::stop());

    // Stopped where the output left off (it failed): Play goes on from there.
    CoreStatus stopped = PlayerHarness::playing(1, 20);
    stopped.playing = false;
    stopped.duration = 200;
    h_.tick(stopped);
    h_.tick(stopped);
    ctl({"play"});
    EXPECT_EQ(sent().back(), CoreCommand::play(1, 20));
}

TEST_F(NowPlayingTest, PositionSeekedAndSetPosition) {
    startQueue();
    // Paused, so that the client does not run the clock on by itself.
    hear(0, 42.5, true);
    EXPECT_DOUBLE_EQ(std::stod(ctl({"position"})), 42.5);

    // A jump is announced as Seeked; playing on is not.
    QProcess monitor;
    monitor.start(QString::fromStdString(test::toolPath("playerctl")), {"-p", "quavel", "position", "--follow"});
    ASSERT_TRUE(monitor.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.canReadLine(); }, 10000));
    monitor.readAll();
    hear(0, 42.55);
    hear(0, 120);
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.readAll().contains("120.0"); }, 10000));
    monitor.kill();
    monitor.waitForFinished(5000);

    // An absolute position goes to the current track through its id.
    ctl({"position", "30"});
    ASSERT_FALSE(sent().empty());
    EXPECT_EQ(sent().back(), CoreCommand::seek(30));

    // A client still holding the previous track's id is refused, as is a
    // position beyond the track or before its start.
    hear(1, 5);
    sent().clear();
    for (const std::string& call : {std::string("objpath:/org/quavel/Quavel/track/1 int64:30000000"),
                                    std::string("objpath:/org/quavel/Quavel/track/2 int64:500000000"),
                                    std::string("objpath:/org/quavel/Quavel/track/2 int64:-1")}) {
        std::vector<std::string> args = {"--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.quavel",
                                         "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player.SetPosition"};
        const auto space = call.find(' ');
        args.push_back(call.substr(0, space));
        args.push_back(call.substr(space + 1));
        const test::ToolResult r = test::runToolServing("dbus-send", args);
        EXPECT_EQ(r.exitCode, 0) << call << ": " << r.err;
    }
    EXPECT_TRUE(sent().empty()) << "refused positions reached the engine";
    ctl({"position", "30"});
    EXPECT_EQ(sent().back(), CoreCommand::seek(30));

    // A relative seek moves from the current position.
    ctl({"position", "10+"});
    EXPECT_EQ(sent().back(), CoreCommand::seek(15));
}

TEST_F(NowPlayingTest, LoopAndShuffleBothWays) {
    startQueue();
    EXPECT_EQ(ctl({"loop"}), "None");
    ctl({"loop", "Track"});
    EXPECT_EQ(player_->repeatMode(), RepeatMode::one);
    EXPECT_EQ(h_.settings->string("repeatMode"), "one");
    ctl({"loop", "Playlist"});
    EXPECT_EQ(player_->repeatMode(), RepeatMode::all);
    player_->setRepeatMode(RepeatMode::one);
    EXPECT_EQ(ctl({"loop"}), "Track");

    EXPECT_EQ(ctl({"shuffle"}), "Off");
    ctl({"shuffle", "On"});
    EXPECT_TRUE(player_->shuffle());
    EXPECT_EQ(ctl({"shuffle"}), "On");
    ctl({"shuffle", "On"});
    EXPECT_TRUE(player_->shuffle()) << "asking for the state it is in changes nothing";
    ctl({"shuffle", "Off"});
    EXPECT_FALSE(player_->shuffle());
}

// Raise brings the main window forward through what the program set; until
// then the player says it cannot be raised.
TEST_F(NowPlayingTest, RaiseCallsWhatTheProgramSet) {
    const auto call = [](const std::string& member, std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.quavel",
                                         "/org/mpris/MediaPlayer2", member};
        args.insert(args.end(), more.begin(), more.end());
        const test::ToolResult r = test::runToolServing("dbus-send", args);
        EXPECT_EQ(r.exitCode, 0) << member << ": " << r.err;
        return r.out;
    };
    const auto canRaise = [&] {
        return call("org.freedesktop.DBus.Properties.Get", {"string:org.mpris.MediaPlayer2", "string:CanRaise"});
    };
    EXPECT_NE(canRaise().find("boolean false"), std::string::npos);
    call("org.mpris.MediaPlayer2.Raise");

    int raised = 0;
    nowPlaying_->setRaise([&] { ++raised; });
    EXPECT_NE(canRaise().find("boolean true"), std::string::npos);
    call("org.mpris.MediaPlayer2.Raise");
    EXPECT_EQ(raised, 1);
}

// After a restart the restored entry waits on its resume point: paused, not stopped.
TEST_F(NowPlayingTest, ARestoredResumePointShowsAsPaused) {
    PlayerHarness restored;
    struct Saved : QueueSnapshotSource {
        QueueSnapshot s;
        QueueSnapshot queueSnapshot() const override { return s; }
        std::pair<std::optional<int>, double> queuePoint() const override { return {s.index, s.position}; }
    } saved;
    saved.s.tracks = tracks_;
    saved.s.index = 2;
    saved.s.position = 95;
    restored.queueStore->saveNow(saved);
    NowPlaying np(restored.start(), art_.get());
    restored.tick(CoreStatus{});
    EXPECT_EQ(np.service().playbackStatus(), "Paused");
    EXPECT_EQ(np.positionUs(), 95000000);
    EXPECT_EQ(np.service().metadata().value("xesam:title").toString(), "T3");
}

// Without a bus, or with the name held by another instance, the player runs
// on unpublished and says why.
TEST_F(NowPlayingTest, MissingBusOrTakenNameIsReported) {
    startQueue();
    {
        const QString name = busName_ + QStringLiteral("-second");
        QDBusConnection other = QDBusConnection::connectToBus(
            QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")), name);
        NowPlaying second(*player_, art_.get());
        QString error;
        EXPECT_FALSE(second.start(other, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    QDBusConnection::disconnectFromBus(busName_ + QStringLiteral("-second"));
    QString error;

    NowPlaying unbound(*player_, art_.get());
    error.clear();
    EXPECT_FALSE(unbound.start(QDBusConnection(QStringLiteral("no-such-connection")), &error));
    EXPECT_FALSE(error.isEmpty());
    hear(1, 3);
    EXPECT_EQ(unbound.service().playbackStatus(), "Playing");
}

}  // namespace
}  // namespace quavel
