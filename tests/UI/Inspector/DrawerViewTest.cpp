// The information drawer over a Player on a scripted engine and the real
// lyrics and information services (lyrics from the tracks' tags, sheets from
// the music services faked on loopback): a held answer that arrives after
// the pane moved on is never shown, the grab strip resizes within its limits
// and stores the height once, the lyrics follow and seek, and screenshots in
// both appearances.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <chrono>
#include <functional>
#include <map>

#include "Info/InfoOrigins.h"
#include "Info/LyricsService.h"
#include "Info/MusicBrainzClient.h"
#include "Info/MusicInfoService.h"
#include "Library/ArtworkStore.h"
#include "Platform/Clock.h"
#include "Platform/Http.h"
#include "Player/PlayerHarness.h"
#include "Records/AlbumKey.h"
#include "Records/AppNav.h"
#include "UI/Inspector/AlbumPane.h"
#include "UI/Inspector/ArtistPane.h"
#include "UI/Inspector/InfoDrawer.h"
#include "UI/Inspector/LyricsPane.h"
#include "UI/Inspector/SyncedLyricsView.h"
#include "UI/Kit/Theme.h"
#include "support/FakeMusicServices.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

// The search answer and the sheet's address in serveArtist both carry this id, so a lookup by name
// leads from the one to the other.
const std::string kArtist = "11111111-1111-4111-8111-111111111111";

// The path is built from album and title, for example "/music/Pastel Blues/Sinnerman.flac". It is
// also the key into tagTexts and the subject of a held lyrics answer, so two songs in one test
// must differ in album or title.
Track song(int64_t id, const std::string& artist, const std::string& album, const std::string& title) {
    Track t;
    t.id = id;
    t.path = "/music/" + album + "/" + title + ".flac";
    t.title = title;
    t.artist = artist;
    t.album = album;
    t.duration = 240;
    t.codec = "FLAC";
    t.sampleRate = 44100;
    t.bitDepth = 16;
    t.lossless = true;
    return t;
}

// Answers held back until the test lets them through, in the order it chooses.
template <class Result>
struct Held {
    // The result waits beside its callback rather than bound into it, so a test can still change
    // it before letting it through.
    struct Answer {
        std::string subject;  // what was asked for
        std::function<void(Result)> done;
        Result result;
    };
    // Entries lie in the order of arrival, which need not be the order of asking. Releasing one
    // leaves it in place, so indices and the sizes the tests wait for stay stable; releaseAll is
    // what takes entries out.
    std::vector<Answer> answers;
    // An index with no answer yet throws from at(), so wait for the list to reach the needed size
    // first.
    void release(size_t i) { answers.at(i).done(answers.at(i).result); }
    // Lets the answer about `subject` through.
    void release(const std::string& subject) {
        // Several answers about one subject all go through, oldest first. A subject that has not
        // arrived is passed over silently, so callers wait for the list's size beforehand.
        for (const Answer& a : answers)
            if (a.subject == subject) a.done(a.result);
    }
};

// Whether `w` can be brought into view inside `pane` (whole, or filling the
// view when it is taller): scrolled into the viewport of each scroll area it
// lies in, or lying inside the pane as it is.
bool reachable(QWidget* w, QWidget* pane) {
    // Ends the recursion: each step moves from a widget to the scroll area around it until the
    // pane itself is reached.
    if (w == pane) return true;
    QWidget* up = w->parentWidget();
    while (up && up != pane && !qobject_cast<QScrollArea*>(up)) up = up->parentWidget();
    // The climb ran out of parents, so the widget does not lie inside the pane at all.
    if (!up) return false;
    // Null when the climb stopped at a pane that is no scroll area; the widget is then measured
    // against the pane as it stands.
    auto* area = qobject_cast<QScrollArea*>(up);
    QWidget* frame = area ? area->viewport() : pane;
    // Scrolling moves the widget, so it has to come before the position is mapped.
    if (area) area->ensureWidgetVisible(w, 0, 0);
    const QRect r(w->mapTo(frame, QPoint()), w->size());
    const QRect seen = r.intersected(frame->rect());
    // Each side needs only the smaller of the widget's and the frame's length, less one pixel for
    // rounding. A label 500 high in a viewport 200 high passes with 199 visible, while one 40 high
    // needs 39.
    const bool shown = seen.height() >= std::min(r.height(), frame->height()) - 1 &&
                       seen.width() >= std::min(r.width(), frame->width()) - 1;
    // Being visible in the viewport is not enough when scroll areas are nested: the area itself
    // must be reachable in the pane too.
    return shown && (!area || reachable(area, pane));
}

// Panes and drawers under test ask through `sources`, whose lambdas pass the question to the real
// services but park each answer in a Held list. A pane therefore sees an answer only when the test
// releases it, which lets a test move the pane on in between.
class DrawerViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake.pointAt(settings);
        // Leaves the texts in tagTexts as the source of lyrics, so each test decides by path what
        // is found.
        settings.set("lyricsOnline", false);
        harness.start();
        sources.nav = &nav;
        sources.covers = &covers;
        // The spelled-out return type keeps this a reference to the member. Without it the lambda
        // would return a copy, and the reference handed on would dangle.
        sources.albums = [this]() -> const std::vector<Album>& { return albums; };
        sources.openUrl = [this](const std::string& url) { openedUrls.push_back(url); };
        // The question is counted before the lookup starts, so `asked` already includes it however
        // soon the answer comes. The path is copied into the callback because `t` is only a
        // reference for the length of this call.
        sources.lyrics = [this](const Track& t, bool refresh, DrawerSources::LyricsDone done) {
            ++asked;
            lyrics.lookup(t, refresh, [this, done, path = t.path](LyricsResult r) {
                heldLyrics.answers.push_back({path, done, r});
            });
        };
        // Remembering goes straight to the real service and is not held, so an outcome kept by one
        // pane is there at once for the next.
        sources.remembered = [this](int64_t id) { return lyrics.remembered(id); };
        sources.remember = [this](int64_t id, LyricsResult r) { lyrics.remember(id, std::move(r)); };
        sources.artist = [this](const std::string& name, DrawerSources::ArtistDone done) {
            ++asked;
            info.artist(name, false, [this, done, name](InfoResult<ArtistInfo> r) {
                heldArtists.answers.push_back({name, done, r});
            });
        };
        // Answers are filed under the title alone, so albums of the same title by different
        // artists would be released together.
        sources.album = [this](const std::string& title, const std::string& artist, DrawerSources::AlbumDone done) {
            ++asked;
            info.album(title, artist, false, [this, done, title](InfoResult<AlbumInfo> r) {
                heldAlbums.answers.push_back({title, done, r});
            });
        };
    }

    // Every answer asked for has arrived (none may reach a later test).
    void TearDown() override {
        (void)QTest::qWaitFor([this] {
            // The callbacks capture the fixture, so one arriving after its end would write into
            // destroyed members. Held and released answers together must reach the count asked:
            // with three asked and one released by releaseAll, two must be in the lists. They are
            // only counted here, not called, since the panes they belong to are gone by now.
            return heldLyrics.answers.size() + heldArtists.answers.size() + heldAlbums.answers.size() + released >= asked;
        }, 20000);
    }

    // Two albums in the library, the first one's track playing.
    void playFirstOfTwoAlbums() {
        const Track playing = song(1, "Nina Simone", "Pastel Blues", "Sinnerman");
        const Track other = song(9, "Bill Evans", "Explorations", "Israel");
        // The order matters to the tests: albums[0] is the one playing and albums[1] is the one
        // they select, so that the two sources differ.
        albums = {Album(albumKey(playing), "Pastel Blues", "Nina Simone", 1965, {playing}),
                  Album(albumKey(other), "Explorations", "Bill Evans", 1961, {other})};
        harness.player->play({playing}, 0);
        // Reports track 0 at second 0 to the player, as playback of the queue just set.
        harness.tick(test::PlayerHarness::playing(0, 0));
    }

    // Fakes both steps of an artist lookup: the search that yields the id, then the sheet under
    // that id. The name goes into the JSON as it is, so it must hold no quote or backslash.
    void serveArtist(const std::string& name) {
        fake.answer("/mb/ws/2/artist?", 200,
                    R"({"artists":[{"id":")" + kArtist + R"(","name":")" + name + R"(","score":100}]})");
        fake.answer("/mb/ws/2/artist/" + kArtist, 200,
                    R"({"id":")" + kArtist + R"(","name":")" + name + R"(","type":"Person","country":"US",
                    "life-span":{"begin":"1933-02-21","end":"2003-04-21","ended":true},
                    "genres":[{"name":"jazz","count":3},{"name":"soul","count":2}],
                    "relations":[{"type":"official homepage","url":{"resource":"file:///etc/passwd"}}]})");
    }

    // Lets every held answer through, newest first.
    void releaseAll() {
        // The last entry is released and then popped, so a callback must not add to the same list
        // before it returns, or the pop would take the wrong one.
        while (!heldLyrics.answers.empty()) {
            heldLyrics.release(heldLyrics.answers.size() - 1);
            heldLyrics.answers.pop_back();
            // Counting up with each pop keeps held plus released unchanged, which the waits
            // compare with `asked`.
            ++released;
        }
        while (!heldArtists.answers.empty()) {
            heldArtists.release(heldArtists.answers.size() - 1);
            heldArtists.answers.pop_back();
            ++released;
        }
        while (!heldAlbums.answers.empty()) {
            heldAlbums.release(heldAlbums.answers.size() - 1);
            heldAlbums.answers.pop_back();
            ++released;
        }
    }

    // The expected texts in these tests are the Spanish ones. Members are built from here
    // downwards and destroyed upwards, so what a service refers to (dir, settings, clock,
    // tagTexts) has to stay above it.
    test::ScopedLanguage spanish{"es"};
    std::string dir = test::makeTempDir("drawer");
    Settings settings{dir + "/settings.json"};
    test::FakeMusicServices fake;
    ManualClock clock;
    // Lyrics texts by track path, read at the time of a lookup. Tests fill it before the track
    // plays; a path without an entry counts as a file without lyrics.
    std::map<std::string, std::vector<std::string>> tagTexts;
    LyricsService lyrics{{Http::shared(), clock, settings, dir + "/lyrics", [this](const std::string& path) {
                              auto it = tagTexts.find(path);
                              return it == tagTexts.end() ? std::vector<std::string>{} : it->second;
                          }}};
    // The origins are read from the settings whenever the client asks, so it does not matter that
    // SetUp points them at the fake after this client is built.
    MusicBrainzClient musicBrainz{{Http::shared(), clock, [this] { return InfoOrigins::from(settings); }, [](double) {}}};
    MusicInfoService info{{Http::shared(), musicBrainz, clock, settings, dir + "/info"}};
    test::PlayerHarness harness;
    ArtworkStore covers{test::makeTempDir("drawercovers")};
    AppNav nav;
    std::vector<Album> albums;
    std::vector<std::string> openedUrls;
    DrawerSources sources;
    Held<LyricsResult> heldLyrics;
    Held<InfoResult<ArtistInfo>> heldArtists;
    Held<InfoResult<AlbumInfo>> heldAlbums;
    // Shared between test and drawer in both directions: setting it switches the drawer, and the
    // drawer's buttons write to it. An empty value is what the close button leaves behind.
    StateBox<std::optional<DrawerTab>> tab{DrawerTab::lyrics};
    // Lookups started, of all three kinds together.
    size_t asked = 0;
    size_t released = 0;  // answers taken out of the held lists
};

TEST_F(DrawerViewTest, LateLyricsAreRememberedButNeverShownForAnotherTrack) {
    const Track a = song(1, "Nina Simone", "Pastel Blues", "Sinnerman");
    const Track b = song(2, "Nina Simone", "Pastel Blues", "Strange Fruit");
    tagTexts[a.path] = {"[00:01.00]Oh sinnerman\n[00:02.00]where you gonna run to\n[00:03.00]all on that day"};
    tagTexts[b.path] = {"Southern trees bear a strange fruit"};
    harness.player->play({a, b}, 0);
    harness.tick(test::PlayerHarness::playing(0, 0));
    LyricsPane pane(*harness.player, sources);
    EXPECT_EQ(pane.shown(), LyricsPane::Shown::searching);
    EXPECT_TRUE(pane.footerTitle().isEmpty());
    // The pane moves on while a's question is open, which leaves two answers due. They may arrive
    // in either order, so they are released by path.
    harness.player->jump(1);
    harness.tick(test::PlayerHarness::playing(1, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return heldLyrics.answers.size() == 2; }, 20000));
    heldLyrics.release(b.path);  // b's answer first
    EXPECT_EQ(pane.shown(), LyricsPane::Shown::plain);
    EXPECT_EQ(pane.bodyText(), "Southern trees bear a strange fruit");
    heldLyrics.release(a.path);  // a's, late: kept for a, not shown
    EXPECT_EQ(pane.shown(), LyricsPane::Shown::plain);
    EXPECT_EQ(pane.footerTitle(), "Strange Fruit — Nina Simone");
    EXPECT_EQ(pane.footerSource(), "Letra: Incrustada en el archivo · sin sincronizar");
    // The late answer changed nothing on screen, yet its outcome was kept under a's own id.
    ASSERT_TRUE(lyrics.remembered(a.id).has_value());

    // Back to a: its remembered outcome shows at once, synced, and a click seeks.
    harness.player->jump(0);
    harness.tick(test::PlayerHarness::playing(0, 1.9));
    // No answer is released after the jump, so the synced text can only come from the remembered
    // outcome.
    ASSERT_EQ(pane.shown(), LyricsPane::Shown::synced);
    // The switch is static and holds for every view, so it is turned back on at the end of the
    // test.
    SyncedLyricsView::setAnimated(false);
    pane.resize(600, 300);
    pane.show();
    // Lets the layout run, since the row's rectangle is needed for the click.
    QApplication::processEvents();
    SyncedLyricsView* view = pane.synced();
    EXPECT_EQ(view->currentLine(), 1);  // 1.9 s is within the lead of the line at 2 s
    // Drops the commands from playing and jumping, so that what follows stems from the click.
    harness.engine->commands.clear();
    const QRect row = view->rowRect(2);
    QTest::mouseClick(view->widget(), Qt::LeftButton, {}, row.center());
    ASSERT_FALSE(harness.engine->commands.empty());
    // Row 2 is the line stamped 00:03.00, hence a seek to second 3.
    EXPECT_EQ(harness.engine->commands.back(), CoreCommand::seek(3));
    SyncedLyricsView::setAnimated(true);
}

TEST_F(DrawerViewTest, NothingPlayingAndLyricsNotFound) {
    LyricsPane pane(*harness.player, sources);
    EXPECT_EQ(pane.shown(), LyricsPane::Shown::noTrack);
    EXPECT_EQ(pane.bodyText(), "Pon algo a sonar para ver su letra.");
    EXPECT_TRUE(pane.footerTitle().isEmpty());
    // This track has no entry in tagTexts, so its lookup ends without a text.
    harness.player->play({song(5, "Nadie", "Nada", "Silencio")}, 0);
    harness.tick(test::PlayerHarness::playing(0, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return heldLyrics.answers.size() == 1; }, 20000));
    heldLyrics.release(0);
    EXPECT_EQ(pane.shown(), LyricsPane::Shown::notFound);
    EXPECT_EQ(pane.footerTitle(), "Silencio — Nadie");
    EXPECT_TRUE(pane.footerSource().isEmpty());
    pane.searchAgain()->click();
    EXPECT_EQ(pane.shown(), LyricsPane::Shown::searching);
    // The first answer stays in the list after its release, so the repeated search shows up as the
    // second one, at index 1.
    ASSERT_TRUE(QTest::qWaitFor([&] { return heldLyrics.answers.size() == 2; }, 20000));
    heldLyrics.release(1);
    EXPECT_EQ(pane.shown(), LyricsPane::Shown::notFound);
}

TEST_F(DrawerViewTest, LateArtistSheetIsDropped) {
    serveArtist("Nina Simone");
    ArtistPane pane("Nina Simone", sources);
    EXPECT_FALSE(pane.result().has_value());
    pane.setName("Artista desconocido");  // the placeholder name is never looked up
    // The outcome is there without any answer released, as the pane settles the placeholder name
    // by itself.
    ASSERT_TRUE(pane.result().has_value());
    EXPECT_EQ(pane.result()->kind, InfoResult<ArtistInfo>::Kind::notFound);
    // Only the first name was asked about, so a single answer is due.
    ASSERT_TRUE(QTest::qWaitFor([&] { return heldArtists.answers.size() == 1; }, 20000));
    heldArtists.release(0);  // Nina Simone's sheet, late
    // The faked sheet exists, so the kind would have changed had the pane taken the late answer.
    EXPECT_EQ(pane.result()->kind, InfoResult<ArtistInfo>::Kind::notFound);
    EXPECT_EQ(pane.name(), "Artista desconocido");
}

TEST_F(DrawerViewTest, AlbumPaneActionsAndLateSheet) {
    const Track t = song(1, "Nina Simone", "Pastel Blues", "Sinnerman");
    const Album first(albumKey(t), "Pastel Blues", "Nina Simone", 1965, {t});
    const Track u = song(2, "Bill Evans", "Explorations", "Israel");
    const Album second(albumKey(u), "Explorations", "Bill Evans", 1961, {u});
    AlbumPane pane(*harness.player, first, sources);
    // Asks about the second album while the first one's answer is still out; both are then held
    // and told apart by title.
    pane.setAlbum(second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return heldAlbums.answers.size() == 2; }, 20000));
    heldAlbums.release("Explorations");
    ASSERT_TRUE(pane.result().has_value());
    // A copy, so that the comparison after the late answer is with the state before it.
    const auto shown = *pane.result();
    for (auto& a : heldAlbums.answers)  // marked so that it would show if taken
        if (a.subject == "Pastel Blues") a.result = InfoResult<AlbumInfo>::failed("late");
    heldAlbums.release("Pastel Blues");  // the first album's answer, late
    EXPECT_EQ(*pane.result(), shown);
    EXPECT_NE(pane.result()->message, "late");
    pane.playButton()->click();
    // The queue holds the one track of the second album, so the button follows setAlbum and not
    // the album the pane was built with.
    EXPECT_EQ(harness.player->queue().size(), 1u);
    EXPECT_EQ(harness.player->queue()[0].id, 2);
    pane.openButton()->click();
    ASSERT_TRUE(nav.openAlbum().has_value());
    EXPECT_EQ(nav.openAlbum()->id(), second.id());
}

TEST_F(DrawerViewTest, GrabStripResizesWithinLimitsAndStoresOnce) {
    tab.set(DrawerTab::artist);
    InfoDrawer drawer(*harness.player, tab, settings, sources);
    // Only the width is set; the height stays the one the drawer chose for itself.
    drawer.resize(900, drawer.height());
    drawer.show();
    QApplication::processEvents();
    EXPECT_EQ(drawer.height(), 380);
    QWidget* grab = drawer.grabStrip();
    const QPoint at = grab->rect().center();
    struct Case {
        int dy;          // pointer travel, down positive
        int height;      // the drawer's height after the drag
        bool stored;
    };
    // The cases run on one drawer, each starting at the height the last one left, so their order
    // matters. 8 up stays at 380; 100 up gives 480; 1000 up stops at 760; 1000 down stops at 220;
    // 60 down from there changes nothing, so nothing is stored.
    const Case cases[] = {{-8, 380, false}, {-100, 480, true}, {-1000, 760, true}, {1000, 220, true}, {60, 220, false}};
    for (const Case& c : cases) {
        // Cleared before each drag, so that a value found afterwards was stored by this drag.
        settings.remove("infoDrawerHeight");
        QTest::mousePress(grab, Qt::LeftButton, {}, at);
        // The drag goes in two steps, halfway and then the full travel, for example 50 and then
        // 100 up. The left button is given as still held, which makes it a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(at.x(), at.y() + c.dy / 2),
                         grab->mapToGlobal(QPointF(at.x(), at.y() + c.dy / 2)), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(grab, &move);
        QMouseEvent move2(QEvent::MouseMove, QPointF(at.x(), at.y() + c.dy), grab->mapToGlobal(QPointF(at.x(), at.y() + c.dy)),
                          Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(grab, &move2);
        EXPECT_FALSE(settings.number("infoDrawerHeight").has_value()) << c.dy;  // not while dragging
        QTest::mouseRelease(grab, Qt::LeftButton, {}, at);
        EXPECT_EQ(drawer.height(), c.height) << c.dy;
        EXPECT_EQ(settings.number("infoDrawerHeight").has_value(), c.stored) << c.dy;
    }
}

TEST_F(DrawerViewTest, TabsSourcePickerAndClose) {
    playFirstOfTwoAlbums();
    tab.set(std::nullopt);
    InfoDrawer drawer(*harness.player, tab, settings, sources);
    EXPECT_TRUE(drawer.tabButton(DrawerTab::lyrics)->isChecked());  // none shows "Letra"
    // The selected album now differs from the playing one, which is when there is a choice of
    // source to offer.
    nav.setSelectedAlbum(albums[1]);
    tab.set(DrawerTab::artist);
    EXPECT_TRUE(drawer.offersSource());
    EXPECT_EQ(drawer.paneChoice().artist, "Bill Evans");
    // The button for false stands for what is playing, the one for true for the selection.
    drawer.sourceButton(false)->click();
    EXPECT_EQ(drawer.paneChoice().artist, "Nina Simone");
    ASSERT_NE(qobject_cast<ArtistPane*>(drawer.pane()), nullptr);
    EXPECT_EQ(qobject_cast<ArtistPane*>(drawer.pane())->name(), "Nina Simone");
    // The same pointer after a status shows that the pane was kept and not rebuilt, which would
    // lose its state.
    QWidget* pane = drawer.pane();
    harness.tick(test::PlayerHarness::playing(0, 10));  // a status keeps the pane
    EXPECT_EQ(drawer.pane(), pane);
    drawer.tabButton(DrawerTab::album)->click();
    EXPECT_EQ(tab.value(), DrawerTab::album);
    // The source picked on the artist tab carries over to the album tab: it shows the playing
    // album, not the selected one.
    EXPECT_EQ(drawer.paneChoice().album->title(), "Pastel Blues");
    drawer.tabButton(DrawerTab::lyrics)->click();
    // Lyrics belong to the playing track, so this tab has no source to pick.
    EXPECT_FALSE(drawer.offersSource());
    drawer.closeButton()->click();
    EXPECT_EQ(tab.value(), std::nullopt);
}

TEST_F(DrawerViewTest, ThePickersFillTheChosenSegmentAndTheHeightKeepsToTheRoom) {
    playFirstOfTwoAlbums();
    nav.setSelectedAlbum(albums[1]);
    tab.set(DrawerTab::artist);
    InfoDrawer drawer(*harness.player, tab, settings, sources);
    drawer.resize(900, drawer.height());
    drawer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&drawer));
    ASSERT_TRUE(drawer.offersSource());
    // A segment's mean lightness: the chosen one stands out from the others, which look alike.
    const auto lightness = [](QAbstractButton* b) {
        const QImage image = b->grab().toImage();
        double sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) sum += QColor(image.pixel(x, y)).lightnessF();
        // The mean is scaled from 0..1 to 0..255, so the limit of 12 below is about five percent
        // of the full range.
        return 255 * sum / (image.width() * image.height());
    };
    const double chosen = lightness(drawer.tabButton(DrawerTab::artist));
    // Hides the fixture's lyrics service within this test.
    const double lyrics = lightness(drawer.tabButton(DrawerTab::lyrics));
    const double album = lightness(drawer.tabButton(DrawerTab::album));
    // The difference is taken without its sign, as the chosen segment may be the lighter or the
    // darker one.
    EXPECT_GT(std::abs(chosen - lyrics), 12) << chosen << " " << lyrics;
    EXPECT_GT(std::abs(chosen - album), 12) << chosen << " " << album;
    EXPECT_GT(std::abs(lightness(drawer.sourceButton(true)) - lightness(drawer.sourceButton(false))), 12);

    // The host's room bounds the height, a drag's included; more room gives the stored height back.
    EXPECT_EQ(drawer.height(), 380);
    drawer.setRoom(300);
    EXPECT_EQ(drawer.height(), 300);
    QWidget* grab = drawer.grabStrip();
    const QPoint at = grab->rect().center();
    QTest::mousePress(grab, Qt::LeftButton, {}, at);
    // 400 up from 300 would give 700, but the room of 300 holds during a drag as well.
    QMouseEvent move(QEvent::MouseMove, QPointF(at.x(), at.y() - 400), grab->mapToGlobal(QPointF(at.x(), at.y() - 400)),
                     Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(grab, &move);
    QTest::mouseRelease(grab, Qt::LeftButton, {}, at);
    EXPECT_EQ(drawer.height(), 300);
    // The drag replaces the former 380 as the wanted height with the bounded 300, so it is stored
    // although the visible height did not change.
    EXPECT_EQ(settings.number("infoDrawerHeight"), 300.0);
    drawer.setRoom(100);
    // The room wins even over the 220 at which a drag stops.
    EXPECT_EQ(drawer.height(), 100);
    drawer.setRoom(1000);
    // 300 and not 380, because the drag under the tighter room set the height to return to.
    EXPECT_EQ(drawer.height(), 300);
}

// Both drawers open on a laptop leave the pane its least height. Every tab
// (the artist's without a sheet, as every user without network sees it, with
// the album of the library) reaches all it shows by scrolling: nothing is
// squeezed into a strip or cut off at the pane's edge.
TEST_F(DrawerViewTest, AtItsLeastHeightEveryPaneScrollsToAllItShows) {
    // The search fails, so the artist's pane has to do without a sheet.
    fake.answer("/mb/ws/2/artist?", 503, "");
    const Track t = song(1, "Nina Simone", "Pastel Blues", "Sinnerman");
    albums = {Album(albumKey(t), "Pastel Blues", "Nina Simone", 1965, {t})};
    harness.player->play({t}, 0);
    harness.tick(test::PlayerHarness::playing(0, 3));
    for (bool dark : {true, false}) {
        Theme::setDark(dark);
        for (DrawerTab which : {DrawerTab::lyrics, DrawerTab::artist, DrawerTab::album}) {
            tab.set(which);
            InfoDrawer drawer(*harness.player, tab, settings, sources);
            drawer.resize(1000, drawer.height());
            // The room is the pane's least height plus 39 for what the drawer puts around it. A
            // change to that surrounding layout must be followed here, or the pane gets a
            // different height from the one meant to be tested.
            drawer.setRoom(6 + 24 + 8 + 1 + InfoDrawer::kLeastPane);
            drawer.show();
            // Every answer asked for is held (none when the pane remembers one).
            (void)QTest::qWaitFor([&] {
                // Earlier rounds have emptied the lists through releaseAll, so their answers are
                // counted by `released`. A round that asks nothing new passes at once.
                return heldLyrics.answers.size() + heldArtists.answers.size() + heldAlbums.answers.size() + released >=
                       asked;
            }, 20000);
            releaseAll();
            // Lets the layout follow the released answers before anything is measured.
            QApplication::processEvents();
            QWidget* pane = drawer.pane();
            ASSERT_TRUE(pane && pane->isVisible()) << int(which);
            ASSERT_LE(pane->height(), InfoDrawer::kLeastPane + 2) << int(which);
            int checked = 0;
            for (QWidget* w : pane->findChildren<QWidget*>()) {
                // Visibility is taken relative to the pane, so hidden widgets are left out while
                // those merely scrolled out of view are still checked.
                if (!w->isVisibleTo(pane) || !(qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w))) continue;
                if (qobject_cast<QAbstractButton*>(w->parentWidget())) continue;  // a part of an album's tile
                ++checked;
                const std::string what = std::to_string(int(which)) + " " + w->metaObject()->className() + " " +
                                         w->accessibleName().toStdString();
                // Catches widgets squeezed below the height they need, which being reachable alone
                // would not show.
                EXPECT_GE(w->height(), w->minimumSizeHint().height()) << what;
                EXPECT_TRUE(reachable(w, pane)) << what;
            }
            // Keeps the loop from passing because it found nothing to check.
            EXPECT_GE(checked, 2) << int(which);
            // Indexed by the tab's number, so the names must stay in the order of the DrawerTab
            // values.
            const char* names[] = {"drawer-least-lyrics-", "drawer-least-artist-", "drawer-least-album-"};
            test::saveScreenshot(drawer, QString::fromLatin1(names[int(which)]) + (dark ? "dark" : "light"));
        }
    }
    // The theme is shared by the whole process, so the dark one is put back for the tests that
    // follow.
    Theme::setDark(true);
}

TEST_F(DrawerViewTest, Screenshots) {
    serveArtist("Nina Simone");
    const Track t = song(1, "Nina Simone", "Pastel Blues", "Sinnerman");
    // The stamp at 5 seconds has no text, which puts a gap among the lines in the picture.
    tagTexts[t.path] = {"[00:01.00]Oh sinnerman\n[00:02.00]where you gonna run to\n[00:03.00]where you gonna run to\n"
                        "[00:04.00]all on that day\n[00:05.00]\n[00:06.00]Well I run to the rock"};
    albums = {Album(albumKey(t), "Pastel Blues", "Nina Simone", 1965, {t})};
    harness.player->play({t}, 0);
    harness.tick(test::PlayerHarness::playing(0, 3.2));
    // The pictures are taken right after the layout, so the view must not be in the middle of a
    // movement.
    SyncedLyricsView::setAnimated(false);
    for (bool dark : {true, false}) {
        Theme::setDark(dark);
        const QString look = dark ? "dark" : "light";
        for (DrawerTab which : {DrawerTab::lyrics, DrawerTab::artist, DrawerTab::album}) {
            tab.set(which);
            InfoDrawer drawer(*harness.player, tab, settings, sources);
            drawer.resize(1000, drawer.height());
            drawer.show();
            (void)QTest::qWaitFor([&] {
                // In the second appearance the lyrics are already remembered from the first and no
                // answer is held, so waiting for the list alone would use up the full 20 seconds.
                // Sheets are waited for anew in each round.
                return which == DrawerTab::lyrics ? lyrics.remembered(t.id).has_value() || !heldLyrics.answers.empty()
                       : which == DrawerTab::artist ? !heldArtists.answers.empty()
                                                    : !heldAlbums.answers.empty();
            }, 20000);
            releaseAll();
            QApplication::processEvents();
            const char* names[] = {"drawer_lyrics_", "drawer_artist_", "drawer_album_"};
            const QString name = QString::fromLatin1(names[int(which)]);
            // An empty path means no picture was saved, which fails the test here.
            EXPECT_FALSE(test::saveScreenshot(drawer, name + look).isEmpty());
        }
    }
    Theme::setDark(true);
    SyncedLyricsView::setAnimated(true);
}

}  // namespace
}  // namespace quavel
