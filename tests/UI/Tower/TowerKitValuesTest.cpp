// The tower kit's value rules: drags, detents, label places, segment
// lighting, curve, reel packs, display texts, transport looks, textures.

#include <gtest/gtest.h>

#include <QGraphicsScene>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <memory>
#include <optional>

#include "Engine/DSP/TowerToneSection.h"
#include "Records/FormatText.h"
#include "UI/Tower/AluminiumTexture.h"
#include "UI/Tower/AmberEQCurve.h"
#include "UI/Tower/AmberSpectrum.h"
#include "UI/Meters/VUMeterFace.h"
#include "UI/Tower/TowerBlit.h"
#include "UI/Tower/TowerCanvas.h"
#include "UI/Tower/TowerFader.h"
#include "UI/Tower/TowerFormat.h"
#include "UI/Tower/TowerKnob.h"
#include "UI/Tower/TowerSelector.h"
#include "UI/Tower/TowerSignalLamp.h"
#include "UI/Tower/TowerTapeFace.h"
#include "UI/Tower/TowerTransportButton.h"
#include "UI/Tower/TowerVU.h"
#include "UI/Tower/TowerVolumeWheel.h"
#include "UI/Tower/PreampModule.h"

namespace quavel {
namespace {

TEST(TowerKnobValues, DragStepsAndDetents) {
    struct Case {
        double start, dx, dy;
        int steps;
        bool detent;
        double ppt, want;
    };
    const Case cases[] = {
        {0.2, 30, -45, 0, false, 150, 0.7},    // right and up both count
        {0.5, 0, 0, 4, false, 150, 2.0 / 3},   // a click snaps to the nearest step (round(1.5) = 2)
        {0.51, 0, 0, 0, true, 150, 0.5},       // centre detent
        {0.54, 0, 0, 0, true, 150, 0.54},      // outside the detent
        {0.51, 0, 0, 5, true, 150, 0.5},       // stepped: 0.5 is a step here anyway
        {0.55, 0, 0, 4, true, 150, 2.0 / 3},   // stepped knobs never snap to the centre
        {0.9, 100, 0, 0, false, 150, 1.0},     // clamped at the end
        {0.1, 0, 100, 0, false, 150, 0.0},
        {1.0, 50, 0, 0, false, 50, 1.0},
    };
    for (const Case& c : cases) {
        TowerKnob::Spec spec{40, c.steps, 270, c.detent, c.ppt};
        EXPECT_NEAR(TowerKnob::dragValue(c.start, c.dx, c.dy, spec), c.want, 1e-12)
            << c.start << " " << c.dx << " " << c.dy;
    }
    EXPECT_DOUBLE_EQ(TowerKnob::pointerAngle(0, 270), -135);
    EXPECT_DOUBLE_EQ(TowerKnob::pointerAngle(1.2, 100), 70);  // beyond the sweep as given
}

TEST(TowerFaderValues, DragRoundsToHalvesWithACentreDetent) {
    struct Case {
        double start, dy, want;
    };
    // range 12, height 180: travel 160 points for 24 dB.
    const Case cases[] = {
        {0, -80, 12}, {0, -3, 0}, {0, -6, 1.0}, {-0.5, 0, 0}, {2.5, 0, 2.5}, {0, 500, -12}, {3, 20, 0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(TowerFader::dragValue(c.start, c.dy, 12, 180), c.want) << c.dy;
    EXPECT_DOUBLE_EQ(TowerFader::capTop(12, 12, 180), 0);
    EXPECT_DOUBLE_EQ(TowerFader::capTop(-12, 12, 180), 160);
    EXPECT_DOUBLE_EQ(TowerFader::capTop(0, 12, 180), 80);
}

TEST(TowerSelectorValues, LabelsSitOnAnEllipse) {
    for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(TowerSelector::labelAngle(i, 5, 120), -60 + 30 * i);
    EXPECT_DOUBLE_EQ(TowerSelector::labelAngle(0, 1, 120), -60);
    const QPointF top = TowerSelector::labelOffset(2, 5, 120, 40);
    EXPECT_NEAR(top.x(), 0, 1e-9);
    EXPECT_DOUBLE_EQ(top.y(), -33);
    const QPointF right = TowerSelector::labelOffset(1, 2, 180, 40);
    EXPECT_NEAR(right.x(), 33 * 1.15, 1e-9);
    EXPECT_NEAR(right.y(), 0, 1e-9);
    EXPECT_EQ(TowerSelector::indexFor(0.5, 1), 0);
    EXPECT_EQ(TowerSelector::indexFor(0.625, 5), 3);  // 2.5 rounds away from zero
}

TEST(AmberSpectrumValues, SegmentsLightAsTheLevelsSay) {
    using S = AmberSpectrum::Segment;
    // 1.0 lights all 22, the top 4 hot.
    auto lit = AmberSpectrum::classify({1.0}, {}, 22, true);
    EXPECT_EQ(lit.normal.size(), 18u);
    EXPECT_EQ(lit.hot.size(), 4u);
    // v = 11.0: 0–10, no rounding segment; v = 11.5 lights 11 too.
    EXPECT_EQ(AmberSpectrum::classify({0.5}, {}, 22, false).normal.size(), 11u);
    EXPECT_EQ(AmberSpectrum::classify({11.5 / 22}, {}, 22, false).normal.back(), (S{0, 11}));
    // v = 19.6: 0–17 normal, 18 hot, and 19 as the rounding segment in the normal set.
    lit = AmberSpectrum::classify({19.6 / 22}, {}, 22, false);
    EXPECT_EQ(lit.hot, (std::vector<S>{{0, 18}}));
    EXPECT_EQ(lit.normal.size(), 19u);
    EXPECT_EQ(lit.normal.back(), (S{0, 19}));
    // Peaks: 0.03 hidden, below the lit count hidden, exactly 1.0 hidden, else shown.
    EXPECT_TRUE(AmberSpectrum::classify({0.0}, {0.03}, 22, true).peak.empty());
    EXPECT_TRUE(AmberSpectrum::classify({0.8}, {0.5}, 22, true).peak.empty());
    EXPECT_TRUE(AmberSpectrum::classify({0.0}, {1.0}, 22, true).peak.empty());
    EXPECT_EQ(AmberSpectrum::classify({0.1}, {0.5}, 22, true).peak, (std::vector<S>{{0, 11}}));
    EXPECT_TRUE(AmberSpectrum::classify({0.1}, {0.5}, 22, false).peak.empty());
    // Below zero and not a number light nothing.
    EXPECT_TRUE(AmberSpectrum::classify({-0.3, std::nan("")}, {std::nan("")}, 22, true).normal.empty());
}

TEST(AmberSpectrumValues, GeometryAndScale) {
    const auto g = AmberSpectrum::geometry({770, 138}, 31, 22, true);
    EXPECT_DOUBLE_EQ(g.left, 28);
    EXPECT_DOUBLE_EQ(g.baseLine, 123);
    EXPECT_DOUBLE_EQ(AmberSpectrum::scaleLabelY(g, 0), 8);                 // computed at 4
    EXPECT_DOUBLE_EQ(AmberSpectrum::scaleLabelY(g, -60), g.baseLine - 4);  // computed at the base line
    const auto bare = AmberSpectrum::geometry({100, 50}, 0, 22, false);
    EXPECT_EQ(bare.bands, 1);
    EXPECT_DOUBLE_EQ(bare.left, 4);
    EXPECT_DOUBLE_EQ(bare.gap, 1);
    EXPECT_DOUBLE_EQ(bare.barWidth, 92);
}

TEST(AmberEQCurveValues, PlotsTheToneSectionResponse) {
    TowerTone tone;
    tone.left[5] = 6;  // 1 kHz
    tone.right[5] = -20;
    const auto left = AmberEQCurve::curve(tone, 0);
    const auto right = AmberEQCurve::curve(tone, 1);
    ASSERT_EQ(left.size(), 201u);
    EXPECT_NEAR(*std::max_element(left.begin(), left.end()), 6, 0.2);
    EXPECT_DOUBLE_EQ(*std::min_element(right.begin(), right.end()), -14);  // clamped to the plot
    tone.direct = true;
    for (double g : AmberEQCurve::curve(tone, 0)) EXPECT_EQ(g, 0);
    EXPECT_NEAR(AmberEQCurve::frequencyAt(0), 20, 1e-9);
    EXPECT_NEAR(AmberEQCurve::frequencyAt(200), 20000, 1e-6);
    // No bands at all: flat.
    TowerTone flat;
    for (double g : AmberEQCurve::curve(flat, 1)) EXPECT_NEAR(g, 0, 1e-9);
}

TEST(TowerTapeFaceValues, PackRadiusFollowsTheWoundShare) {
    EXPECT_DOUBLE_EQ(TowerTapeFace::packRadius(1), 17);
    EXPECT_DOUBLE_EQ(TowerTapeFace::packRadius(1.4), 17);
    EXPECT_DOUBLE_EQ(TowerTapeFace::packRadius(0), 12.2);
    EXPECT_DOUBLE_EQ(TowerTapeFace::packRadius(-0.5), 12.2);
    EXPECT_NEAR(TowerTapeFace::packRadius(0.5), std::sqrt(218.92), 1e-12);
    EXPECT_DOUBLE_EQ(TowerTapeFace::packRadius(std::nan("")), 17);
}

TEST(TowerFormatValues, DisplayTexts) {
    EXPECT_EQ(TowerFormat::mmss(0), "00:00");
    EXPECT_EQ(TowerFormat::mmss(61.9), "01:01");
    EXPECT_EQ(TowerFormat::mmss(-5), "00:00");
    EXPECT_EQ(TowerFormat::mmss(3599.99), "59:59");
    EXPECT_EQ(TowerFormat::mmss(7530), "125:30");
    EXPECT_EQ(TowerFormat::mmss(std::nan("")), "00:00");
    EXPECT_EQ(TowerFormat::mmss(INFINITY), "00:00");
    EXPECT_EQ(TowerFormat::pcm(44100, 16), FormatText::kHz(44100) + " / 16 BIT");
    EXPECT_EQ(TowerFormat::pcm(96000, 0), FormatText::kHz(96000) + " / LOSSY");
    EXPECT_EQ(TowerFormat::pcm(0, 24), "— / 24 BIT");
}

TEST(TowerUnitParts, TransportLooksFollowTheOwner) {
    using K = TowerTransportButton::Kind;
    using L = TowerTransportButton::Look;
    const QString play = "play.fill", pause = "pause.fill";
    // toggle, no owner, paused: play symbol, dark.
    EXPECT_EQ(TowerTransportButton::look(K::toggle, {}, TowerOwner::other, true, true), (L{play, false}));
    EXPECT_EQ(TowerTransportButton::look(K::toggle, {}, TowerOwner::other, true, false), (L{pause, true}));
    // pause key of the tape while the disc's queue is paused: dark.
    EXPECT_EQ(TowerTransportButton::look(K::pause, TowerOwner::tape, TowerOwner::cd, true, true), (L{pause, false}));
    EXPECT_EQ(TowerTransportButton::look(K::pause, TowerOwner::cd, TowerOwner::cd, true, true), (L{pause, true}));
    // the disc's PLAY stays dark while a playlist plays.
    EXPECT_EQ(TowerTransportButton::look(K::play, TowerOwner::cd, TowerOwner::other, true, false), (L{play, false}));
    EXPECT_EQ(TowerTransportButton::look(K::play, TowerOwner::cd, TowerOwner::cd, true, false), (L{play, true}));
    EXPECT_EQ(TowerTransportButton::look(K::play, {}, TowerOwner::cd, false, false), (L{play, false}));
}

TEST(TowerUnitParts, SignalAndProtectionLamps) {
    EXPECT_FALSE(TowerSignalLamp::lit({0.04, 0}, {false, false}, 0, false));
    EXPECT_TRUE(TowerSignalLamp::lit({0.0401, 0}, {false, false}, 0, false));
    EXPECT_TRUE(TowerSignalLamp::lit({0, 0.5}, {false, false}, 3, false));  // any other channel is the right
    EXPECT_TRUE(TowerSignalLamp::lit({0, 0}, {false, true}, 0, true));
    EXPECT_FALSE(TowerSignalLamp::lit({0.9, 0.9}, {false, false}, 0, true));
    EXPECT_NEAR(TowerVU::wattScale(1), 1, 1e-12);
    EXPECT_NEAR(TowerVU::wattScale(0.5), std::pow(0.5, 1.4), 1e-12);
    EXPECT_NEAR(TowerVU::wattScale(0), std::pow(0.04, 1.4), 1e-12);
}

TEST(TowerUnitValues, PreampMappingsAndReadout) {
    EXPECT_DOUBLE_EQ(PreampModule::knobToTone(1), 10);
    EXPECT_DOUBLE_EQ(PreampModule::knobToTone(0), -10);
    EXPECT_DOUBLE_EQ(PreampModule::knobToTone(0.53), 0.5);   // round(1.2) = 1
    EXPECT_DOUBLE_EQ(PreampModule::knobToTone(0.47), -0.5);
    EXPECT_DOUBLE_EQ(PreampModule::knobToBalance(0.26), -0.5);  // round(−9.6) = −10
    EXPECT_DOUBLE_EQ(PreampModule::toneToKnob(0), 0.5);
    EXPECT_DOUBLE_EQ(PreampModule::balanceToKnob(-1), 0);
    EXPECT_EQ(TowerVolumeWheel::readout(0.75, std::nullopt), QStringLiteral("75 %"));
    EXPECT_EQ(TowerVolumeWheel::readout(0.005, std::nullopt), QStringLiteral("1 %"));
    EXPECT_EQ(TowerVolumeWheel::readout(0, std::nullopt), QStringLiteral("0 %"));
    EXPECT_EQ(TowerVolumeWheel::readout(0.3, -20.0), QStringLiteral("\u221220.0 dB"));
    EXPECT_EQ(TowerVolumeWheel::readout(0.3, -12.5), QStringLiteral("\u221212.5 dB"));
}

TEST(AluminiumTextureValues, OnePictureForEachWholeHeight) {
    EXPECT_EQ(AluminiumTexture::hairlineCount(118), 108);  // y = 0 … 117.7
    EXPECT_EQ(AluminiumTexture::hairlineCount(0), 0);
    std::uint64_t state = AluminiumTexture::kSeed;
    const double first = AluminiumTexture::nextShade(state);
    state = AluminiumTexture::kSeed * 6364136223846793005ull + 1442695040888963407ull;
    EXPECT_DOUBLE_EQ(first, double((state >> 33) & 0xFFFF) / 65535.0);

    const QImage& a = AluminiumTexture::image(118.2);
    const QImage& b = AluminiumTexture::image(118.7);
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(a.cacheKey(), b.cacheKey());
    EXPECT_EQ(a.size(), QSize(2000, 236));
    EXPECT_NE(&AluminiumTexture::image(119), &a);
}

// A picture drawn ahead reaches the faces alive when it comes: not one
// destroyed meanwhile, nor one of a tower closed (its last face gone) before
// it came, while the face of a tower opened since gets it.
TEST(AluminiumTextureValues, APictureDrawnAheadReachesOnlyTheFacesAlive) {
    constexpr double kHeight = 41;
    std::optional<AluminiumTexture::Hold> tower(std::in_place);
    int gone = 0, closed = 0, alive = 0;
    {
        QObject face;
        AluminiumTexture::prepare(kHeight, &face, [&] { ++gone; });
    }
    auto first = std::make_unique<QObject>();
    AluminiumTexture::prepare(kHeight, first.get(), [&] { ++closed; });
    // That tower closes, another opens.
    first.reset();
    tower.reset();
    tower.emplace();
    QObject second;
    AluminiumTexture::prepare(kHeight, &second, [&] { ++alive; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return alive > 0; }, 20000)) << "the picture never came";
    QCoreApplication::processEvents();
    EXPECT_EQ(gone, 0);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(alive, 1);
    ASSERT_NE(AluminiumTexture::kept(kHeight), nullptr);
    EXPECT_EQ(AluminiumTexture::kept(kHeight)->size(), QSize(2000, 82));
    tower.reset();
    EXPECT_EQ(AluminiumTexture::kept(kHeight), nullptr);
}

TEST(TowerCanvasValues, ScalesUniformlyToTheWindow) {
    EXPECT_NEAR(TowerCanvas::scaleFor({860, 1240}, {1080, 1556}), 860.0 / 1080, 1e-12);
    EXPECT_NEAR(TowerCanvas::scaleFor({4000, 1556}, {1080, 1556}), 1.0, 1e-12);
    EXPECT_NEAR(TowerCanvas::scaleFor({540, 4000}, {1080, 1556}), 0.5, 1e-12);
}

// Share of the pixels of two pictures of one size whose channels differ by more than `by`.
double differing(const QImage& a, const QImage& b, int by) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            if (std::abs(qRed(p) - qRed(q)) > by || std::abs(qGreen(p) - qGreen(q)) > by ||
                std::abs(qBlue(p) - qBlue(q)) > by || std::abs(qAlpha(p) - qAlpha(q)) > by)
                ++n;
        }
    return double(n) / double(x.width() * x.height());
}

QImage canvas(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(40, 36, 30));
    return image;
}

// A still part kept at the canvas's pixels lands where drawing it directly
// would, between pixels and at any scale, and is drawn once while nothing changes.
TEST(TowerBlitLayer, KeptPictureMatchesDirectDrawingAndIsDrawnOnce) {
    auto draw = [](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 1.3));
        p.setBrush(QColor(200, 140, 60));
        p.drawRoundedRect(QRectF(3, 4, 90, 50), 7, 7);
        p.drawLine(QPointF(10, 50), QPointF(80, 12));
    };
    TowerBlit::Layer layer;
    int expectedDraws = 0;
    for (double scale : {0.796, 1.0, 1.48}) {
        QImage direct = canvas({200, 120}), kept = canvas({200, 120});
        auto place = [&](QPainter& p) {
            p.translate(7.37, 5.81);
            p.scale(scale, scale);
        };
        {
            QPainter p(&direct);
            place(p);
            draw(p);
        }
        ++expectedDraws;
        for (int frame = 0; frame < 3; ++frame) {
            QPainter p(&kept);
            place(p);
            layer.paint(p, QRectF(0, 0, 100, 60), QStringLiteral("still"), draw);
        }
        EXPECT_EQ(layer.draws(), expectedDraws) << scale;
        // Edges may blend a little differently, but nothing moves or grows.
        EXPECT_LT(differing(direct, kept, 96), 0.001) << scale;
        EXPECT_LT(differing(direct, kept, 16), 0.03) << scale;
    }
    QImage image = canvas({200, 120});
    QPainter p(&image);
    layer.paint(p, QRectF(0, 0, 100, 60), QStringLiteral("changed"), draw);
    EXPECT_EQ(layer.draws(), expectedDraws + 1);
}

// On a canvas drawn at less than a pixel a unit the dial is the meter's own
// drawing, at its size and place.
TEST(TowerVUDrawing, ReducedCanvasShowsTheMeterAtItsSize) {
    QGraphicsScene scene;
    auto* vu = new TowerVU(nullptr, 1, VUTheme::amber, QStringLiteral("VU"), {240, 137});
    vu->setPos(20.4, 16.7);
    scene.addItem(vu);
    const double scale = 0.796;
    auto place = [&](QPainter& p) {
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        p.scale(scale, scale);
    };
    QImage direct = canvas({240, 160}), kept = canvas({240, 160});
    {
        QPainter p(&direct);
        place(p);
        p.translate(vu->pos());
        VUMeterFace::Face face = vu->face();
        VUMeterFace::paint(p, QRectF(0, 0, 240, 137), face);
    }
    {
        QPainter p(&kept);
        place(p);
        scene.render(&p, QRectF(0, 0, 300, 200), QRectF(0, 0, 300, 200));
    }
    // Reduced once from one pixel a unit, the texts' edges differ a little.
    EXPECT_LT(differing(direct, kept, 96), 0.01);
    EXPECT_LT(differing(direct, kept, 64), 0.03);
}

}  // namespace
}  // namespace quavel
