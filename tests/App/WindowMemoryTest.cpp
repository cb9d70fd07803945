// What windows opened and closed leave behind while album after album plays:
// the widgets they made, and the memory the process keeps.

#include <gtest/gtest.h>

#include <malloc.h>

#include <QApplication>
#include <QColor>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "App/PlayerLink.h"
#include "App/WindowRegistry.h"
#include "AppFakes.h"
#include "Library/ArtworkStore.h"
#include "Platform/Allocator.h"
#include "Player/PlayerHarness.h"
#include "RealShell.h"
#include "UI/Tower/AluminiumTexture.h"
#include "UI/Tower/TowerChassis.h"
#include "support/AudioFixtures.h"
#include "support/ResidentMemory.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

namespace fs = std::filesystem;

// The same, of memory still in use: what malloc keeps free is given back first.
size_t keptAnonymous() {
    malloc_trim(0);
    return test::residentAnonymous();
}

// Albums of one short track each, with a 1500 px folder cover of its own colour.
std::vector<Track> albumsWithCovers(int count) {
    const std::string root = test::makeTempDir("albums");
    const std::string seed = root + "/seed.flac";
    test::runOk("sox", {"-n", "-r", "44100", "-b", "16", "-c", "2", seed, "synth", "0.2", "sine", "440"});
    std::vector<Track> tracks;
    for (int i = 0; i < count; ++i) {
        const std::string dir = root + "/" + std::to_string(i);
        fs::create_directories(dir);
        fs::copy_file(seed, dir + "/01.flac");
        QImage cover(1500, 1500, QImage::Format_RGB32);
        cover.fill(QColor::fromHsv((i * 37) % 360, 200, 200));
        EXPECT_TRUE(cover.save(QString::fromStdString(dir + "/folder.jpg"), "JPEG"));
        Track t = test::sampleTrack("Song " + std::to_string(i), 44100, 16);
        t.path = dir + "/01.flac";
        t.album = "Album " + std::to_string(i);
        t.artist = "Artist";
        tracks.push_back(t);
    }
    return tracks;
}

// Each album in turn plays while the full player opens over the main window
// and closes; every fourth, the main window closes from it and comes back.
// Once the first albums are behind, the closed windows leave no widget, the
// covers kept for later stay within their bound, and nothing else grows: not
// what is in use, nor what the process holds without being asked to give
// memory back, as it runs from its start.
TEST(WindowMemoryTest, ClosedWindowsKeepNothingWhileAlbumsPlayOn) {
    constexpr int kAlbums = 20, kSettled = 3;
    Allocator::mapLargeBlocksApart();
    const std::vector<Track> albums = albumsWithCovers(kAlbums);
    test::PlayerHarness harness;
    Player& player = harness.start();
    PlayerLink link(player);
    test::ShellFixture shell(&link);
    ASSERT_NE(shell.launch(), nullptr);
    WindowRegistry& windows = shell.app->windows();
    ArtworkStore& covers = ArtworkStore::shared();

    // The covers asked for so far, shown where they were asked.
    const auto coversShown = [&] {
        covers.waitIdle();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    const auto closeWindow = [&](const std::string& id) {
        QPointer<QWidget> w = windows.window(id);
        ASSERT_TRUE(w) << id;
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(w) << id << " was not destroyed";
    };

    size_t widgets = 0, kept = 0, coverBytes = 0;
    for (int i = 0; i < kAlbums; ++i) {
        SCOPED_TRACE(i);
        player.play({albums[size_t(i)]}, 0);
        harness.tick(test::PlayerHarness::playing(0, 1.0));
        coversShown();
        QWidget* full = windows.open("player-full");
        ASSERT_TRUE(QTest::qWaitForWindowExposed(full));
        coversShown();
        if (i % 4 == 3) {
            closeWindow("main");
            QWidget* main = windows.open("main");
            ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
            coversShown();
        }
        closeWindow("player-full");
        coversShown();
        if (i + 1 == kSettled) {
            widgets = size_t(QApplication::allWidgets().size());
            kept = keptAnonymous();
            coverBytes = covers.memoryBytes();
        }
    }
    EXPECT_EQ(size_t(QApplication::allWidgets().size()), widgets);
    EXPECT_LE(covers.memoryBytes(), size_t(36) << 20);
    const double coversGrown = (double(covers.memoryBytes()) - double(coverBytes)) / (1 << 20);
    const double held = (double(test::residentAnonymous()) - double(kept)) / (1 << 20);
    EXPECT_LT(held - coversGrown, 8.0) << "MiB held besides the covers; the covers grew " << coversGrown << " MiB";
    const double grown = (double(keptAnonymous()) - double(kept)) / (1 << 20);
    EXPECT_LT(grown - coversGrown, 8.0) << "MiB kept besides the covers; the covers grew " << coversGrown << " MiB";
}

// What closed windows freed goes back to the system once they are gone, by
// itself: also the small blocks freed among ones that live on, which the
// allocator keeps resident otherwise. Every window opens, then all close, the
// main window too, which comes back.
TEST(WindowMemoryTest, ClosedWindowsMemoryGoesBackOnceTheyAreGone) {
    Allocator::mapLargeBlocksApart();
    test::RealShell real(test::makeTempDir("db") + "/library.sqlite");
    ASSERT_NE(real.shell.launch(), nullptr);
    WindowRegistry& windows = real.shell.app->windows();
    const auto cycle = [&] {
        std::vector<QPointer<QWidget>> open;
        for (const char* id : {"player-full", "tower", "nowplaying", "manual"}) {
            open.emplace_back(windows.open(id));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(open.back())) << id;
        }
        open.emplace_back(windows.window("main"));
        for (const QPointer<QWidget>& w : open) w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QPointer<QWidget>& w : open) ASSERT_FALSE(w) << "a window was not destroyed";
        ASSERT_TRUE(QTest::qWaitForWindowExposed(windows.open("main")));
    };
    // Once, for what is made once and kept (fonts, styles, caches).
    cycle();
    const size_t kept = keptAnonymous();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        cycle();
        const auto held = [&] { return (double(test::residentAnonymous()) - double(kept)) / (1 << 20); };
        EXPECT_TRUE(QTest::qWaitFor([&] { return held() < 2.0; }, 30000)) << held() << " MiB held";
    }
}

// The tower's faces are drawn from brushed-aluminium pictures of 2000 px a
// row, some 20 MiB for the units, drawn off the main thread as the window
// opens; the window closed, none of them is kept, nor the room it made for
// them in the picture cache, where whatever the style draws for any window
// would stay.
TEST(WindowMemoryTest, AClosedTowerKeepsNoneOfItsPictures) {
    test::RealShell real(test::makeTempDir("db") + "/library.sqlite");
    ASSERT_NE(real.shell.launch(), nullptr);
    const int room = QPixmapCache::cacheLimit();
    for (int i = 0; i < 2; ++i) {
        QPointer<QWidget> tower = real.shell.app->windows().open("tower");
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tower));
        auto* canvas = tower->findChild<QGraphicsView*>();
        ASSERT_TRUE(canvas && canvas->scene());
        // Every unit's picture came.
        std::vector<double> heights;
        for (QGraphicsItem* item : canvas->scene()->items())
            if (auto* unit = dynamic_cast<TowerChassis*>(item)) heights.push_back(unit->height());
        ASSERT_FALSE(heights.empty());
        const auto arrived = [&] {
            return std::none_of(heights.begin(), heights.end(), AluminiumTexture::underWay);
        };
        ASSERT_TRUE(QTest::qWaitFor(arrived, 30000)) << "the faces' pictures never came";
        // The units drawn as the window draws them.
        QImage shot(canvas->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&shot);
        canvas->scene()->render(&painter);
        painter.end();
        ASSERT_GT(AluminiumTexture::cachedCount(), 0) << "no face drawn";
        tower->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(tower);
        EXPECT_EQ(AluminiumTexture::cachedCount(), 0) << AluminiumTexture::cachedBytes() << " bytes kept";
        EXPECT_EQ(QPixmapCache::cacheLimit(), room);
    }
}

}  // namespace
}  // namespace quavel

