// The tower's source units over a player on a scripted engine: the CD
// player with its album chooser, the cassette deck with its winding keys,
// counter, switches and reels, and the network streamer.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>

#include "Library/Library.h"
#include "Player/Player.h"
#include "Player/PlayerHarness.h"
#include "Player/Tower/TowerFakes.h"
#include "Player/Tower/TowerModel.h"
#include "Records/FormatText.h"
#include "Stores/PlaylistStore.h"
#include "UI/Kit/FrameClock.h"
#include "UI/Tower/CDModule.h"
#include "UI/Tower/CassetteModule.h"
#include "UI/Tower/HiFiTowerView.h"
#include "UI/Tower/StreamerModule.h"
#include "UI/Tower/TowerAlbumPicker.h"
#include "UI/Tower/TowerButton.h"
#include "UI/Tower/TowerCanvas.h"
#include "UI/Tower/TowerKnob.h"
#include "UI/Tower/TowerLamp.h"
#include "UI/Tower/TowerProgress.h"
#include "UI/Tower/TowerTapeFace.h"
#include "UI/Tower/TowerTapePicker.h"
#include "TowerCanvasDriver.h"
#include "UI/Kit/Theme.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"

namespace quavel {
namespace {

// `albums` albums of two tracks each, by ten artists.
std::vector<Track> albumTracks(int albums) {
    std::vector<Track> tracks;
    for (int a = 0; a < albums; ++a)
        for (int n = 1; n <= 2; ++n) {
            Track t;
            // Ids run on across albums, so they are unique and in queue order: album 0 holds 1 and
            // 2, album 1 holds 3 and 4.
            t.id = a * 2 + n;
            t.path = "/music/" + std::to_string(a) + "/" + std::to_string(n) + ".flac";
            t.title = "Canción " + std::to_string(n);
            t.album = "Álbum " + std::to_string(a);
            // With more than ten albums the artists repeat: albums 3 and 13 both belong to
            // "Artista 3".
            t.artist = t.albumArtist = "Artista " + std::to_string(a % 10);
            t.trackNo = n;
            t.duration = 100 + n;
            tracks.push_back(t);
        }
    return tracks;
}

// Fixture that every test with a whole tower builds. Member order matters: the view keeps company
// with the player, library, playlists, timers and frame clock handed to it, so it is declared
// after them and destroyed before them. The pointer drives the view's canvas and goes first of
// all.
struct Sources {
    test::PlayerHarness h;
    Library library;
    std::unique_ptr<PlaylistStore> playlists;
    std::shared_ptr<test::FakeTowerTimers> timers = std::make_shared<test::FakeTowerTimers>();
    // Frames come only when a test calls `frames.fire` with a time, so what the deck draws per
    // frame moves in steps the test decides.
    FrameClock frames{h.clock, [] { return std::optional<double>(); }};
    std::vector<std::string> opened;
    std::unique_ptr<HiFiTowerView> view;
    std::unique_ptr<test::CanvasDriver> pointer;

    explicit Sources(int albums = 3) {
        // Comes first because the view's parts below dereference `h.player` and `h.settings`.
        h.start();
        library.useRemote("Prueba");
        library.applyRemote(albumTracks(albums));
        playlists = std::make_unique<PlaylistStore>(h.dir + "/playlists.json", h.clock);
        view = std::make_unique<HiFiTowerView>(HiFiTowerView::Parts{
            *h.player, library, *playlists, *h.settings, timers, &frames, nullptr,
            [this](const std::string& id) { opened.push_back(id); }});
        // The tower's design size, at which the canvas scale is 1.
        view->resize(1080, 1556);
        view->show();
        // Delivers the pending show and resize events before the first simulated pointer input.
        QApplication::processEvents();
        pointer = std::make_unique<test::CanvasDriver>(view->canvas());
    }
    // Turns an item's local point into the scene point that the pointer takes. The default lands
    // inside a key; a knob or bar needs a point of its own.
    static QPointF at(const QGraphicsItem* item, QPointF local = {20, 10}) { return item->mapToScene(local); }
    // Publishes one engine status by hand. The engine is scripted, so after a key or a seek the
    // position and track index the units see change only when a test ticks.
    void tick(int index, double position, double duration = 200, bool paused = false) {
        CoreStatus s = test::PlayerHarness::playing(index, position, paused);
        s.duration = duration;
        h.tick(s);
    }
};

// Calls the static `display` directly, with no tower: the arguments are the disc's tracks, its
// title, whether the disc is what plays, and the player's status.
TEST(TowerCD, DisplayLayouts) {
    using L = CDModule::Display::Layout;
    CoreStatus status;
    EXPECT_EQ(CDModule::display(std::nullopt, {}, false, status).line1, QStringLiteral("NO DISC"));
    std::vector<Track> one(1);
    // The fraction is dropped, not rounded: 61.9 s shows as 01:01.
    one[0].duration = 61.9;
    auto d = CDModule::display(one, "Kind of Blue", false, status);
    EXPECT_EQ(d.layout, L::summary);
    EXPECT_EQ(d.line1, QStringLiteral("1 TRACKS"));
    EXPECT_EQ(d.line2, QStringLiteral("01:01"));
    EXPECT_EQ(d.line3, QStringLiteral("KIND OF BLUE"));
    status.playing = true;
    // The index counts from zero, so 99 reads TRACK 100. The number takes a third digit and is not
    // checked against the disc's single track.
    status.index = 99;
    status.position = 75;
    d = CDModule::display(one, "x", true, status);
    EXPECT_EQ(d.line1, QStringLiteral("TRACK 100"));
    EXPECT_EQ(d.line2, QStringLiteral("01:15"));
    // No source format has been set yet, so the third line stays empty and does not fall back to
    // the disc's title.
    EXPECT_EQ(d.line3, QString());
    // Playing without a known index falls back to the first track's number.
    status.index.reset();
    status.source = SourceFormat{"FLAC", 96000, 24, 2, false, true};
    d = CDModule::display(one, "x", true, status);
    EXPECT_EQ(d.line1, QStringLiteral("TRACK 01"));
    EXPECT_EQ(d.line3.toStdString(), FormatText::kHz(96000) + " / 24 BIT");
}

// Follows one disc from the chooser to the queue, then replaces the queue to show that the keys
// and lamp depend on who owns what plays, not on a disc being loaded.
TEST(TowerCD, EjectChoosePlayAndKeysThatBelongToTheDisc) {
    Sources s;
    CDModule& cd = s.view->cd();
    EXPECT_EQ(cd.shownDisplay().line1, QStringLiteral("NO DISC"));
    s.pointer->click(Sources::at(cd.key("EJECT")));
    EXPECT_TRUE(s.view->model().cdPickerOpen());
    ASSERT_TRUE(cd.picker()->isVisible());
    EXPECT_EQ(cd.picker()->list().rowCount(), 3);
    cd.picker()->field()->setText("Álbum 1");
    const auto& shown = cd.picker()->list().albums();
    ASSERT_EQ(shown.size(), s.library.filteredAlbums("Álbum 1").size());
    // The row is looked up by exact title, since the filter may match more than one album and its
    // order is not assumed.
    const auto it = std::find_if(shown.begin(), shown.end(), [](const Album& a) { return a.title() == "Álbum 1"; });
    ASSERT_NE(it, shown.end());
    cd.picker()->pick(int(it - shown.begin()));
    EXPECT_FALSE(s.view->model().cdPickerOpen());
    EXPECT_FALSE(cd.picker()->isVisible());
    // Choosing a disc only loads it: the display turns to the summary, and the queue is filled by
    // PLAY below.
    EXPECT_EQ(cd.shownDisplay().line1, QStringLiteral("2 TRACKS"));
    EXPECT_EQ(cd.shownDisplay().line3, QStringLiteral("ÁLBUM 1"));

    s.pointer->click(Sources::at(cd.key("PLAY")));
    ASSERT_EQ(s.h.player->queue().size(), 2u);
    EXPECT_EQ(s.h.player->queue()[0].album, "Álbum 1");
    EXPECT_EQ(s.view->model().input(), TowerInput::cd);
    // Ownership and the PLAY lamp are checked after a playing status, because the scripted engine
    // does not report one by itself.
    s.tick(0, 3);
    EXPECT_EQ(s.view->model().ownerNow(), TowerOwner::cd);
    EXPECT_EQ(cd.shownDisplay().line1, QStringLiteral("TRACK 01"));
    EXPECT_TRUE(cd.key("PLAY")->lampLit());

    // Another queue: the disc's keys do nothing and its display shows the summary.
    s.h.player->play(albumTracks(3), 0);
    s.tick(0, 1);
    EXPECT_EQ(s.view->model().ownerNow(), TowerOwner::other);
    // Drops what starting the queue sent, so that anything found below can only come from PAUSE or
    // STOP.
    s.h.engine->commands.clear();
    s.pointer->click(Sources::at(cd.key("PAUSE")));
    s.pointer->click(Sources::at(cd.key("STOP")));
    EXPECT_TRUE(s.h.engine->commands.empty());
    EXPECT_FALSE(cd.key("PLAY")->lampLit());
    EXPECT_EQ(cd.shownDisplay().line1, QStringLiteral("2 TRACKS"));
    EXPECT_EQ(s.view->model().input(), TowerInput::network);  // the selector followed the playing queue
}

TEST(TowerCD, TheChooserFiltersFiveThousandAlbumsPerKeystroke) {
    Sources s(5000);
    // Opens the chooser through the same model flag that EJECT sets.
    s.view->model().setCdPickerOpen(true);
    TowerAlbumPicker* picker = s.view->cd().picker();
    ASSERT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->list().rowCount(), 5000);
    // Lets Qt take one row's size for all of them instead of measuring 5000 rows at each change.
    EXPECT_TRUE(picker->view()->uniformItemSizes());
    QString typed;
    for (QChar c : QStringLiteral("Álbum 49")) {
        typed += c;
        picker->field()->setText(typed);
        // Checked after each letter, so the list must agree with the library at every prefix and
        // not just at the finished text.
        EXPECT_EQ(size_t(picker->list().rowCount()), s.library.filteredAlbums(typed.toStdString()).size());
    }
    EXPECT_LT(picker->list().rowCount(), 5000);
    // Together with the check above, rules out a filter that lets everything through or nothing,
    // which the comparison of sizes alone would accept.
    EXPECT_GT(picker->list().rowCount(), 0);
    // A click outside closes the chooser and clears the flag.
    picker->hide();
    EXPECT_FALSE(s.view->model().cdPickerOpen());
}

// The first argument says whether the tape owns what plays. Without it there is no wind target and
// the counter stays at zero, whatever the status holds.
TEST(TowerCassette, WindingAndCounterRules) {
    CoreStatus st;
    EXPECT_FALSE(CassetteModule::windTarget(true, st, 8));  // not playing
    st.playing = true;
    st.paused = true;  // a paused tape winds too
    st.position = 10;
    st.duration = 100;
    EXPECT_EQ(CassetteModule::windTarget(true, st, 8), 18);
    EXPECT_FALSE(CassetteModule::windTarget(false, st, 8));
    // 10 − 80 = −70, held at the start of the track.
    EXPECT_EQ(CassetteModule::windTarget(true, st, -80), 0);
    st.position = 95;
    // 95 + 8 = 103, held one second short of the end at 100, so winding does not run off the
    // track.
    EXPECT_EQ(CassetteModule::windTarget(true, st, 8), 99);
    st.duration = std::nan("");
    // With an unknown duration there is no end to hold to, and the target becomes 0 and not NaN.
    EXPECT_EQ(CassetteModule::windTarget(true, st, 8), 0);
    st.position = 125.9;
    // Whole seconds, fraction dropped: 125.9 gives 0125.
    EXPECT_EQ(CassetteModule::counter(true, st), QStringLiteral("0125"));
    EXPECT_EQ(CassetteModule::counter(false, st), QStringLiteral("0000"));
    st.position = 123456;
    // Four digits are all the counter has; it stops at 9999 and does not wrap to 3456.
    EXPECT_EQ(CassetteModule::counter(true, st), QStringLiteral("9999"));
}

// A chooser row: the name cut to fit, the entry count at the row's right edge.
TEST(TowerCassette, TapeChooserCountsStandAtTheRightEdge) {
    Sources s;
    s.playlists->create("Viaje", {"/m/1.flac", "/m/2.flac", "/m/3.flac"});
    // The long name must give way to a three-digit count, while the row above has a short name and
    // a single digit.
    s.playlists->create("Una lista con un nombre tan largo que no cabe entero en el selector de cintas",
                        std::vector<std::string>(128, "/m/x.flac"));
    for (const bool dark : {true, false})
        for (const char* language : {"es", "en"}) {
            // Set before the picker is built, so that its texts are made in this language.
            test::ScopedLanguage scoped(language);
            Theme::setDark(dark);
            QApplication::setPalette(Theme::palette(dark));
            TowerTapePicker picker(*s.playlists, {});
            picker.show();
            // The rows need their layout done before their geometry is read.
            QApplication::processEvents();
            const auto rows = picker.list()->viewport()->findChildren<QWidget*>("tapeRow");
            ASSERT_EQ(rows.size(), 2);
            for (const QWidget* row : rows) {
                const QWidget* name = row->findChild<QWidget*>("name");
                const QWidget* count = row->findChild<QWidget*>("count");
                EXPECT_EQ(row->width(), picker.list()->viewport()->width());
                // `QRect::right()` is left + width − 1, hence the 1; the 4 is the margin kept at
                // the row's edge.
                EXPECT_EQ(count->geometry().right(), row->width() - 1 - 4);
                EXPECT_LE(name->geometry().right(), count->geometry().left());
            }
            test::saveScreenshot(picker, QString("tower-tape-chooser-%1-%2").arg(dark ? "dark" : "light", language));
        }
    // Theme and palette are global to the process, so the dark one is put back for the tests that
    // follow.
    Theme::setDark(true);
    QApplication::setPalette(Theme::palette(true));
}

TEST(TowerCassette, TapeChooserPlayWindAndSwitches) {
    Sources s;
    CassetteModule& deck = s.view->cassette();
    EXPECT_FALSE(deck.face()->inputs().loaded);
    // True even with no tape in: it tells that the deck is shown, not that the reels turn. Hiding
    // the view at the end of the test clears it.
    EXPECT_TRUE(deck.reelsRunning());
    const auto tracks = albumTracks(3);
    // The paths are those the fixture put in the library, so PLAY finds all three tracks.
    s.playlists->create("Viaje", {tracks[0].path, tracks[1].path, tracks[2].path});
    s.pointer->click(Sources::at(deck.key("EJECT")));
    ASSERT_TRUE(deck.picker()->isVisible());
    ASSERT_EQ(deck.picker()->list()->count(), 1);
    deck.picker()->pick(0);
    EXPECT_FALSE(deck.picker()->isVisible());
    // The face takes its inputs on a frame, so a frame is fired before each look at it. The times
    // given to `fire` keep rising through the test.
    s.frames.fire(1.0);
    EXPECT_TRUE(deck.face()->inputs().loaded);
    EXPECT_EQ(deck.face()->inputs().artist, QStringLiteral("Viaje"));

    s.pointer->click(Sources::at(deck.key("PLAY")));
    ASSERT_EQ(s.h.player->queue().size(), 3u);
    s.tick(0, 10, 100);
    EXPECT_EQ(s.view->model().ownerNow(), TowerOwner::tape);
    // Read straight after the status, with no frame in between, unlike the face's title below.
    EXPECT_EQ(deck.shownCounter(), QStringLiteral("0010"));
    s.frames.fire(1.1);
    EXPECT_EQ(deck.face()->inputs().title, QStringLiteral("Canción 1"));
    // Statuses that move only the position leave the label's texts alone; a
    // renamed tape or the next track shows at once.
    const int labelBuilds = deck.labelBuilds();
    // Positions 10.05 to 11 with a frame each: even the turn of a second must not rebuild the
    // label.
    for (int i = 1; i <= 20; ++i) {
        s.tick(0, 10 + i * 0.05, 100);
        s.frames.fire(1.1 + i * 0.05);
    }
    EXPECT_EQ(deck.labelBuilds(), labelBuilds);
    s.tick(1, 0, 100);
    s.frames.fire(2.2);
    EXPECT_EQ(deck.face()->inputs().title, QStringLiteral("Canción 2"));
    // Back on the first track at 10 s, which is also the published position the winding below
    // starts from.
    s.tick(0, 10, 100);
    s.frames.fire(2.3);
    EXPECT_EQ(deck.face()->inputs().title, QStringLiteral("Canción 1"));

    // FAST FWD held 0.4 s: three steps of 8 s, each from where the one before
    // asked to go (the published position has not moved meanwhile); held
    // again, it starts from the published position.
    const QPointF ff = deck.key("PLAY")->mapToScene(QPointF(44 + 8 + 40 + 8 + 20, 10));
    // Offsets from PLAY's left edge: 44 for PLAY, 8 of gap and 20 into the next key make 72. FAST
    // FWD lies one 40-point key and one gap further, at 120.
    const QPointF rew = deck.key("PLAY")->mapToScene(QPointF(44 + 8 + 20, 10));
    struct Hold {
        QPointF key;
        std::vector<CoreCommand> seeks;
    };
    // From 10 s, rewinding asks for 2, then 2 − 8 held at 0, then 0 again: a step at the start of
    // the tape is still sent. That it begins at 2 and not 26 shows the release forgot the earlier
    // target.
    const Hold holds[] = {
        {ff, {CoreCommand::seek(18), CoreCommand::seek(26), CoreCommand::seek(34)}},
        {rew, {CoreCommand::seek(2), CoreCommand::seek(0), CoreCommand::seek(0)}},
    };
    for (const auto& hold : holds) {
        s.h.engine->commands.clear();
        s.pointer->press(hold.key);
        s.timers->advance(0.4);
        s.pointer->release(hold.key);
        // The whole list is compared, so a release that sent one more seek would fail too.
        EXPECT_EQ(s.h.engine->commands, hold.seeks);
    }

    // RECORD lights for half a second; the switches change only their lamps.
    s.pointer->click(Sources::at(deck.key("RECORD")));
    EXPECT_TRUE(deck.key("RECORD")->lampLit());
    s.timers->advance(0.5);
    EXPECT_FALSE(deck.key("RECORD")->lampLit());
    // Switch 2 picks tape type 1, counted from zero, and puts out switch 1's lamp.
    deck.clickSwitch(2);
    EXPECT_EQ(s.view->model().tapeType(), 1);
    EXPECT_TRUE(deck.switches()[2]->lit());
    EXPECT_FALSE(deck.switches()[1]->lit());
    // With the power off a switch must change nothing, so Dolby stays off after the click.
    s.view->model().setPowerOn(false);
    deck.clickSwitch(0);
    EXPECT_FALSE(s.view->model().dolby());

    // Hidden, the reels stop turning on the frame clock.
    s.view->hide();
    EXPECT_FALSE(deck.reelsRunning());
}

TEST(TowerStreamer, FormatLineAndBrowseSteps) {
    CoreStatus st;
    // An idle player reads READY even when the bit-perfect flag is set.
    EXPECT_EQ(StreamerModule::formatLine(st, true), "READY");
    st.playing = true;
    st.source = SourceFormat{"flac", 96000, 24, 2, false, true};
    EXPECT_EQ(StreamerModule::formatLine(st, true), "FLAC · 24-bit · " + FormatText::kHz(96000) + " · BIT-PERFECT");
    // A bit depth of 0 means unknown, and that part is left out of the line.
    st.source = SourceFormat{"MP3", 44100, 0, 2, false, false};
    EXPECT_EQ(StreamerModule::formatLine(st, false), "MP3 · " + FormatText::kHz(44100));
    // For DSD the rate's own name replaces both the bit depth and the kHz.
    st.source = SourceFormat{"DSF", 2822400, 1, 2, true, true};
    EXPECT_EQ(StreamerModule::formatLine(st, false), "DSF · " + FormatText::dsdName(2822400));
    EXPECT_EQ(StreamerModule::browseStep(0.5, 0.55), 1);   // 5 → 6 (5.5 rounds away from zero)
    // 5.4 rounds back to 5, the notch it started from, so no track is skipped.
    EXPECT_EQ(StreamerModule::browseStep(0.5, 0.54), 0);
    EXPECT_EQ(StreamerModule::browseStep(0.5, 0.0), -1);  // one skip however far
}

TEST(TowerStreamer, KeysBrowseAndSeek) {
    Sources s;
    StreamerModule& streamer = s.view->streamer();
    EXPECT_EQ(streamer.shownLines()[0], QStringLiteral("QUAVEL"));
    s.h.player->play(albumTracks(3), 0);
    s.tick(0, 20, 100);
    EXPECT_EQ(streamer.shownLines()[1], QStringLiteral("Canción 1"));
    EXPECT_EQ(streamer.shownLines()[3], QStringLiteral("00:20"));

    s.h.engine->commands.clear();
    const QPointF knob = Sources::at(streamer.browse(), {25, 25});
    s.pointer->drag(knob, knob + QPointF(8, 0));  // 0.5 → 0.553: one track on
    ASSERT_FALSE(s.h.engine->commands.empty());
    EXPECT_EQ(s.h.engine->commands.back(), CoreCommand::play(1, 0));

    s.h.engine->commands.clear();
    TowerProgress* bar = streamer.progress();
    // Publishes the track the knob asked for, 100 s long, so that the middle of the bar stands for
    // 50 s.
    s.tick(1, 20, 100);
    s.pointer->click(bar->mapToScene(QPointF(bar->boundingRect().width() / 2 - 7, 6)));
    ASSERT_EQ(s.h.engine->commands.size(), 1u);
    EXPECT_NEAR(std::get<CoreCommand::Seek>(s.h.engine->commands[0].value).seconds, 50, 1);

    s.pointer->click(Sources::at(streamer.key("LIBRARY")));
    // The key only calls the view's callback with a window id, which the fixture collects in
    // `opened`.
    EXPECT_EQ(s.opened, std::vector<std::string>{"main"});
    // Off: the keys are inert but POWER still works.
    s.view->model().setPowerOn(false);
    s.pointer->click(Sources::at(streamer.key("LIBRARY")));
    EXPECT_EQ(s.opened.size(), 1u);
}

}  // namespace
}  // namespace quavel
