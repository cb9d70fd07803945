// The cover view over a real cover store: placeholder, the cover once loaded,
// no placeholder for a cover in memory, reloads on the album's change
// notification only, and the size alone not reloading.

#include <gtest/gtest.h>

#include <filesystem>

#include <QApplication>
#include <QCoreApplication>
#include <QSignalBlocker>
#include <QTest>

#include "Library/ArtworkStore.h"
#include "Records/AlbumKey.h"
#include "UI/Kit/ArtworkView.h"
#include "UI/Kit/Theme.h"
#include "support/Screenshot.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

namespace fs = std::filesystem;

const QColor kRed(220, 30, 30), kBlue(30, 30, 220);

bool near(const QColor& a, const QColor& b, int tolerance = 30) {
    return std::abs(a.red() - b.red()) < tolerance && std::abs(a.green() - b.green()) < tolerance &&
           std::abs(a.blue() - b.blue()) < tolerance;
}

struct ArtworkViewTest : ::testing::Test {
    ArtworkStore store{test::makeTempDir("art")};

    // A track whose folder holds a cover.png of the colour (no audio file is needed).
    Track trackWithCover(const std::string& album, const QColor& color) {
        const std::string dir = test::makeTempDir("album");
        paint(dir, color);
        Track t;
        t.path = dir + "/01.flac";
        t.artist = "Artista";
        t.album = album;
        return t;
    }
    static void paint(const std::string& dir, const QColor& color) {
        QImage image(300, 300, QImage::Format_RGB32);
        image.fill(color);
        image.save(QString::fromStdString(dir + "/cover.png"));
    }
    static QColor centre(QWidget& view) {
        const QImage shot = view.grab().toImage();
        return shot.pixelColor(shot.width() / 2, shot.height() / 2 - 20);
    }
    static bool waitForImage(ArtworkView& view) {
        return QTest::qWaitFor([&] { return view.image().has_value(); }, 20000);
    }
};

TEST_F(ArtworkViewTest, PlaceholderWithoutTrackThenTheCoverClippedToItsCorners) {
    ArtworkView empty(std::nullopt, 160, 14, nullptr, &store);
    empty.setPalette(Theme::palette(Theme::isDark()));  // in a window of the program's
    empty.resize(160, 160);
    empty.show();
    EXPECT_FALSE(empty.image());
    const QImage placeholder = empty.grab().toImage();
    // The gradient runs from the lighter panel colour at the top left to the panel colour.
    EXPECT_TRUE(near(placeholder.pixelColor(30, 30), Theme::panelHi(), 12));
    EXPECT_TRUE(near(placeholder.pixelColor(130, 130), Theme::panel(), 12));
    test::saveScreenshot(empty, "artwork-view-placeholder");

    ArtworkView view(trackWithCover("Rojo", kRed), 160, 14, nullptr, &store);
    view.resize(200, 160);  // wider than the cover: it fills and crops
    view.show();
    EXPECT_FALSE(view.image());  // not in memory yet: the placeholder first
    ASSERT_TRUE(waitForImage(view));
    EXPECT_EQ(view.image()->size(), QSize(160, 160));
    const QImage shot = view.grab().toImage();
    EXPECT_TRUE(near(shot.pixelColor(100, 80), kRed));
    EXPECT_TRUE(near(shot.pixelColor(4, 80), kRed));   // filled edge to edge
    EXPECT_FALSE(near(shot.pixelColor(0, 0), kRed));   // the rounded corner is clipped
    test::saveScreenshot(view, "artwork-view-cover");
}

// A view on an always-dark page keeps the dark placeholder in the light
// appearance; any other view follows the appearance.
TEST_F(ArtworkViewTest, AnAlwaysDarkPlaceholderIgnoresTheLightAppearance) {
    const bool was = Theme::isDark();
    for (bool dark : {true, false}) {
        // As the program switches.
        Theme::setDark(dark);
        QApplication::setPalette(Theme::palette(dark));
        for (bool alwaysDark : {false, true}) {
            ArtworkView view(std::nullopt, 160, 14, nullptr, &store);
            view.setAlwaysDark(alwaysDark);
            view.resize(160, 160);
            view.show();
            const QImage shot = view.grab().toImage();
            const bool expectDark = dark || alwaysDark;
            EXPECT_TRUE(near(shot.pixelColor(30, 30), Theme::dyn(ThemePalette::panelHi, expectDark), 12))
                << dark << alwaysDark;
            EXPECT_TRUE(near(shot.pixelColor(130, 130), Theme::dyn(ThemePalette::panel, expectDark), 12))
                << dark << alwaysDark;
        }
    }
    Theme::setDark(was);
    QApplication::setPalette(Theme::palette(was));
}

TEST_F(ArtworkViewTest, ACoverInMemoryShowsAtOnceAndASizeChangeAloneKeepsTheImage) {
    const Track track = trackWithCover("Azul", kBlue);
    ASSERT_TRUE(store.image(track, 120));
    ArtworkView view(track, 120, 8, nullptr, &store);
    view.resize(120, 120);
    view.show();
    ASSERT_TRUE(view.image());  // no placeholder in between
    EXPECT_EQ(view.image()->size(), QSize(120, 120));

    view.setSize(300);
    view.setTrack(track);  // same album: returns at once, asking the store nothing
    EXPECT_EQ(view.image()->size(), QSize(120, 120));
}

TEST_F(ArtworkViewTest, ReloadsOnlyForItsOwnAlbumKeyKeepingTheOldImageMeanwhile) {
    Track track = trackWithCover("Cambia", kRed);
    ArtworkView view(track, 120, 8, nullptr, &store);
    view.resize(120, 120);
    view.show();
    ASSERT_TRUE(waitForImage(view));
    ASSERT_TRUE(near(centre(view), kRed));

    // The cover changes on disk and the store forgets it without telling anyone.
    paint(fs::path(track.path).parent_path().string(), kBlue);
    {
        const QSignalBlocker quiet(&store);
        store.invalidate(albumKey(track));
    }
    const std::string key = albumKey(track);
    // Another letter case: not this view's album, so it is ignored on the spot.
    emit store.artworkChanged("ARTISTA\x1f" "CAMBIA");
    EXPECT_TRUE(near(centre(view), kRed));

    emit store.artworkChanged(key);
    EXPECT_TRUE(view.image());  // the old cover stays until the new one arrives
    ASSERT_TRUE(QTest::qWaitFor([&] { return near(centre(view), kBlue); }, 20000));
}

TEST_F(ArtworkViewTest, AnAnswerForAPreviousAlbumIsDropped) {
    const Track second = trackWithCover("Segundo", kBlue);
    ASSERT_TRUE(store.image(second, 120));  // in memory: shown at once when chosen
    ArtworkView view(trackWithCover("Primero", kRed), 120, 8, nullptr, &store);
    view.resize(120, 120);
    view.show();  // asks for the first album
    view.setTrack(second);
    ASSERT_TRUE(view.image());
    store.waitIdle();                      // the first album's answer is worked out and posted
    QCoreApplication::sendPostedEvents();  // and delivered to the view
    ASSERT_TRUE(store.memoryImage(ArtworkStore::cacheKey(albumKey(*view.track()), 120)));
    ASSERT_TRUE(store.memoryImage(ArtworkStore::cacheKey("artista\x1fprimero", 120)));
    EXPECT_TRUE(near(centre(view), kBlue));

    view.setTrack(std::nullopt);
    EXPECT_FALSE(view.image());
}

}  // namespace
}  // namespace quavel
