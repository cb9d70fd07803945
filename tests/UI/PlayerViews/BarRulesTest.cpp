// The now-playing bar's rules and the level meters' maths, as tables.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QTest>

#include <cmath>

#include "Player/PlaybackState.h"
#include "UI/PlayerViews/LevelMeters.h"
#include "UI/PlayerViews/NowPlayingText.h"
#include "support/ScopedLanguage.h"

namespace quavel {
namespace {

// The meters as they draw themselves over black.
QImage meterPicture(LevelMeters& meters) {
    QImage image(meters.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    meters.render(&image);
    return image;
}

TEST(LevelMeters, FractionClipMarkAndPeakText) {
    const std::tuple<double, double, bool> levels[] = {
        {-120, 0, false}, {-60, 0, false}, {-30, 0.5, false}, {-15, 0.75, false},
        {-0.02, 1 - 0.02 / 60, false}, {-0.005, 1 - 0.005 / 60, true}, {0, 1, true}, {1, 1, true},
    };
    for (const auto& [level, fraction, clips] : levels) {
        EXPECT_NEAR(LevelMeters::fraction(level), fraction, 1e-12) << level;
        EXPECT_EQ(LevelMeters::clips(level), clips) << level;
    }
    // A missing channel, and a NaN, read as −120 dB.
    EXPECT_EQ(LevelMeters::level({-6.0f}, 1), -120);
    EXPECT_EQ(LevelMeters::level({std::nanf("")}, 0), -120);

    const std::pair<std::vector<float>, const char*> texts[] = {
        {{}, ""},
        {{-3.21f, -8}, "\u22123.2 dBFS"},
        {{-12, -3.21f}, "\u22123.2 dBFS"},
        {{-100}, "\u2014 dBFS"},
        {{-99.94f}, "\u221299.9 dBFS"},
        {{std::nanf(""), -120}, "\u2014 dBFS"},
        {{0.5f, -1}, "0.5 dBFS"},
    };
    for (const auto& [peaks, text] : texts) EXPECT_EQ(LevelMeters::peakText(peaks), text);
}

// A reading the meters showed before is drawn from its kept layout, not
// shaped again, and lands where a reading laid out afresh does.
TEST(LevelMeters, APeakReadingSeenBeforeIsNotLaidOutAgain) {
    LevelMeters meters;
    meters.resize(110, 22);
    const std::vector<std::vector<float>> readings = {{-3.2f, -4}, {-12.5f, -20}, {-0.4f, -1}, {-30, -31}, {-6.1f, -7}};
    for (int round = 0; round < 4; ++round)
        for (const auto& peaks : readings) {
            meters.setPeaks(peaks);
            const QImage kept = meterPicture(meters);
            LevelMeters fresh;
            fresh.resize(110, 22);
            fresh.setPeaks(peaks);
            EXPECT_EQ(kept, meterPicture(fresh)) << LevelMeters::peakText(peaks);
        }
    EXPECT_EQ(meters.peakTexts().laidOut(), qint64(readings.size()));
}

// The bars copied from their kept pictures look as the bars drawn anew do,
// from empty through a fraction of a pixel to a clipping channel, and the
// pictures are drawn once for a size, not at each reading.
TEST(LevelMeters, KeptBarPicturesShowWhatDrawingThemAnewShows) {
    auto apart = [](const QImage& a, const QImage& b) {
        int most = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                 std::abs(qBlue(p) - qBlue(q))});
            }
        return most;
    };
    const std::vector<std::vector<float>> readings = {
        {-120, -120}, {-59.9f, -61}, {-30.2f, -12.35f}, {-6, -0.4f}, {0, -3}, {0.5f, 0}, {-17.77f},
    };
    for (const QSize size : {QSize(110, 22), QSize(173, 22)}) {
        LevelMeters kept, anew;
        kept.resize(size);
        anew.resize(size);
        anew.setKeepsPictures(false);
        for (const auto& peaks : readings) {
            kept.setPeaks(peaks);
            anew.setPeaks(peaks);
            const QImage a = meterPicture(kept), b = meterPicture(anew);
            ASSERT_EQ(a.size(), b.size());
            // Drawn over a transparent picture first, an edge pixel may round otherwise by a step.
            EXPECT_LE(apart(a, b), 1) << LevelMeters::peakText(peaks) << " at " << size.width();
        }
        EXPECT_EQ(kept.picturesMade(), 1) << size.width();
        EXPECT_EQ(anew.picturesMade(), 0);
    }
}

// A new reading repaints only what it changes: the stretch of a bar between
// its old and new ends, a clip mark, the figure's row when it reads
// otherwise; and what is left unpainted shows what painting it all would.
TEST(LevelMeters, ANewReadingRepaintsOnlyWhatItChanged) {
    struct Regions : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    };
    const QRect top(0, 0, 110, 6), bottom(0, 8, 110, 6), labels(0, 14, 110, 8);
    // from, to, rows that must stay unpainted
    const std::tuple<std::vector<float>, std::vector<float>, std::vector<QRect>> cases[] = {
        {{-30, -12}, {-20, -12}, {bottom, labels}},  // the upper bar alone; the figure reads as before
        {{-30, -12}, {-30, -6}, {top}},               // the lower bar and the figure
        {{-30, -3}, {-30, 0}, {top}},                 // the lower bar's clip mark and the figure
        {{-20, -20}, {-30, -30}, {}},                 // both bars fall
    };
    for (const auto& [from, to, still] : cases) {
        LevelMeters meters;
        meters.resize(110, 22);
        meters.setPeaks(from);
        meters.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&meters));
        QImage shown = meterPicture(meters);
        Regions regions;
        meters.installEventFilter(&regions);
        meters.setPeaks(to);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !regions.painted.isEmpty(); }, 2000)) << LevelMeters::peakText(to);
        meters.removeEventFilter(&regions);
        for (const QRect& row : still) EXPECT_FALSE(regions.painted.intersects(row)) << LevelMeters::peakText(to);
        // The screen keeps its pixels outside the repainted region.
        const QImage now = meterPicture(meters);
        QPainter p(&shown);
        p.setClipRegion(regions.painted);
        p.drawImage(0, 0, now);
        p.end();
        EXPECT_EQ(shown, now) << LevelMeters::peakText(to);
    }
}

// Nothing playing, the meters read nothing: a stop that left the peaks
// falling (−51.9 dBFS) shows empty bars and "— dBFS". While they fall below
// the bars' scale, where the bars no longer move, the figure still follows
// them down to "— dBFS" instead of staying at its last reading.
TEST(LevelMeters, NothingPlayingReadsNothingAndAFallBelowTheBarsStillShows) {
    PlaybackState live;
    live.setPeaksDB({-51.9f, -53.0f});
    CoreStatus playing;
    playing.playing = true;
    live.publish(playing);
    LevelMeters meters;
    meters.resize(110, 22);
    meters.follow(live);
    EXPECT_EQ(LevelMeters::peakText(meters.peaks()), "\u221251.9 dBFS");
    live.publish(CoreStatus{});
    meters.follow(live);
    EXPECT_EQ(meters.peaks(), (std::vector<float>{PlaybackState::kSilenceDB, PlaybackState::kSilenceDB}));
    EXPECT_EQ(LevelMeters::peakText(meters.peaks()), "\u2014 dBFS");

    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++count;
            return false;
        }
    } paints;
    meters.installEventFilter(&paints);
    meters.show();
    meters.setPeaks({-59.9f, -61.0f});  // both bars empty from here on
    QApplication::processEvents();
    for (const float level : {-70.0f, -99.0f, -101.0f}) {
        const int before = paints.count;
        meters.setPeaks({level, level});
        EXPECT_TRUE(QTest::qWaitFor([&] { return paints.count > before; }, 2000)) << level;
    }
}

TEST(NowPlayingText, TitlesAndSubtitles) {
    test::ScopedLanguage spanish("es");
    Track t;
    t.path = "/m/Kind of Blue/So What.flac";
    t.artist = "Miles Davis";
    CoreStatus status;
    EXPECT_EQ(NowPlayingText::title(std::nullopt), "Quavel");
    EXPECT_EQ(NowPlayingText::title(t), "So What");
    EXPECT_EQ(NowPlayingText::subtitle(status, std::nullopt), "Elige un álbum para empezar");
    EXPECT_EQ(NowPlayingText::subtitle(status, t), "Miles Davis \u2014 Kind of Blue");
    status.loading = "Copiando 40 %";
    EXPECT_EQ(NowPlayingText::subtitle(status, t), "Copiando 40 %");
}

TEST(NowPlayingText, HelpTextsInEnglish) {
    test::ScopedLanguage english("en");
    EXPECT_EQ(NowPlayingText::repeatHelp(RepeatMode::one), "Repeat: this song");
    EXPECT_EQ(NowPlayingText::shuffleHelp(true), "Shuffle on");
    EXPECT_EQ(NowPlayingText::volumeHelp(VolumeMode::fixed), "Fixed at 100 % (control it from your amplifier or speakers)");
    EXPECT_EQ(NowPlayingText::subtitle({}, std::nullopt), "Choose an album to start");
}

TEST(NowPlayingText, FifteenSecondJumps) {
    const std::tuple<double, double, double, double> cases[] = {
        // position, duration, back, forward
        {10, 205, 0, 25}, {200, 205, 185, 204}, {0.2, 0.5, 0, 0}, {30, 0, 15, 0},
    };
    for (const auto& [position, duration, back, forward] : cases) {
        EXPECT_DOUBLE_EQ(NowPlayingText::back15(position), back);
        EXPECT_DOUBLE_EQ(NowPlayingText::forward15(position, duration), forward);
    }
}

TEST(NowPlayingText, DrawerButtons) {
    using T = DrawerTab;
    const std::optional<T> none;
    // Lyrics button.
    EXPECT_EQ(NowPlayingText::toggleDrawer(none, T::lyrics), T::lyrics);
    EXPECT_EQ(NowPlayingText::toggleDrawer(T::lyrics, T::lyrics), none);
    EXPECT_EQ(NowPlayingText::toggleDrawer(T::album, T::lyrics), T::lyrics);
    // Artist/album button, through the tab it asks for.
    const auto info = [](std::optional<T> current) {
        return NowPlayingText::toggleDrawer(current, NowPlayingText::infoTab(current));
    };
    EXPECT_EQ(info(none), T::artist);
    EXPECT_EQ(info(T::lyrics), T::artist);
    EXPECT_EQ(info(T::artist), none);
    EXPECT_EQ(info(T::album), none);
}

}  // namespace
}  // namespace quavel
