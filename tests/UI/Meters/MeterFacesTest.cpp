// The faces' geometry as tables (needle angles, spectrum segments, LED
// segments and zones, tape packs) and screenshots of every face.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "UI/Meters/SpectrumView.h"
#include "UI/Meters/TapeDeckView.h"
#include "UI/Meters/VUMeterFace.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

// Calls the static functions of VUMeterFace, SpectrumView and TapeDeckView directly, with no
// widget or player. The first three tests compare computed numbers with fixed tables and draw
// nothing, so a deliberate change of geometry means changing the tables too. The last test paints
// into images from canvas() and hands them to save(); it fails only if a file cannot be written,
// since the pictures are not compared with anything. The tests share no state and can run in any
// order.
TEST(MeterFacesTest, VUScaleAndNeedleAngles) {
    struct Case {
        double dB, degrees;
    };
    const Case marks[] = {{-20, -48.00}, {-10, -32.18}, {-7, -22.64}, {-5, -14.18}, {-3, -3.53}, {-2, 2.78},
                          {-1, 9.87},    {0, 17.83},    {1, 26.75},   {2, 36.76},   {3, 48.00}};
    for (const Case& c : marks)
        EXPECT_NEAR(VUMeterFace::scaleAngle(std::pow(10.0, c.dB / 20)), c.degrees, 0.01) << c.dB;
    struct Needle {
        double deflection, degrees;
    };
    // Between its stops the needle is linear in amplitude, about 73.14° per unit: 0.1 gives -48°,
    // 1.0 gives 17.83° and 1.4125375, which is +3 dB, gives 48°. At 0.06 the line would reach
    // about -50.93°, so the lower stop at -50.88° already holds it; 1.5 is held by the upper one.
    const Needle needles[] = {{-1, -50.88}, {0, -50.88}, {0.06, -50.88}, {1.0, 17.83},
                              {1.4125375, 48.0}, {1.5, 53.76}, {3, 53.76}};
    for (const Needle& n : needles) EXPECT_NEAR(VUMeterFace::needleAngle(n.deflection), n.degrees, 0.01) << n.deflection;
}

// QPainterPath::addRect adds five elements, a move and four lines, so this count holds only for
// paths made of plain rectangles.
int rects(const QPainterPath& path) { return path.elementCount() / 5; }

TEST(MeterFacesTest, SpectrumSegments) {
    struct Case {
        double level, peak;
        int lit, peaks;
    };
    // One band has 20 segments: 0.52 × 20 = 10.4 lights an eleventh, while 0.515 × 20 = 10.3 does
    // not.
    const Case cases[] = {
        {0.5, 0, 10, 0},      {0.52, 0, 11, 0},  {0.515, 0, 10, 0}, {1.0, 0, 20, 0},
        {0.2, 0.03, 4, 0},    {0.5, 0.3, 10, 0},  // peak inside the bar is not drawn
        {0.52, 0.52, 11, 1},  // on the partial segment: drawn over it
        {0.2, 0.9, 4, 1},
    };
    for (const Case& c : cases) {
        const auto plot = SpectrumView::plot(330, 160, {c.level}, {c.peak});
        EXPECT_EQ(rects(plot.lit), c.lit) << c.level << " " << c.peak;
        EXPECT_EQ(rects(plot.peak), c.peaks) << c.level << " " << c.peak;
        EXPECT_EQ(rects(plot.grid), 20);
    }
    EXPECT_TRUE(SpectrumView::plot(330, 160, {}, {}).grid.isEmpty());
    EXPECT_LE(SpectrumView::plot(330, 76, {0.5}, {0}).segmentHeight, 0);  // too low to draw
}

TEST(MeterFacesTest, LEDSegmentsZonesAndTapePacks) {
    struct Case {
        double level, peak;
        std::vector<int> lit;
    };
    auto range = [](int from, int to) {
        std::vector<int> v;
        for (int i = from; i <= to; ++i) v.push_back(i);
        return v;
    };
    // The marker goes last because the vectors are compared in order and the loop below collects
    // indices upwards. A peak of 0.9 falls on index 0.9 × 30 = 27, apart from the bar.
    std::vector<int> withMarker = range(0, 14);
    withMarker.push_back(27);
    const Case cases[] = {{0.5, 0, range(0, 14)}, {0.7, 0, range(0, 20)}, {1.0, 0, range(0, 29)},
                          {0.5, 0.9, withMarker},  {0.5, 0.02, range(0, 14)}};
    for (const Case& c : cases) {
        std::vector<int> lit;
        for (int i = 0; i < TapeDeckView::kSegments; ++i)
            if (TapeDeckView::segmentLit(i, c.level, c.peak)) lit.push_back(i);
        EXPECT_EQ(lit, c.lit) << c.level << " " << c.peak;
    }
    // Each pair straddles a boundary, so a shift by one segment fails.
    EXPECT_EQ(TapeDeckView::zone(17), 0);
    EXPECT_EQ(TapeDeckView::zone(18), 1);
    EXPECT_EQ(TapeDeckView::zone(24), 1);
    EXPECT_EQ(TapeDeckView::zone(25), 2);
    EXPECT_DOUBLE_EQ(TapeDeckView::packRadius(0), 46);
    EXPECT_DOUBLE_EQ(TapeDeckView::packRadius(1), 128);
}

void save(const QImage& image, const QString& name) {
    const QString dir = QStringLiteral(QUAVEL_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    EXPECT_TRUE(image.save(dir + "/" + name + ".png"));
}

// `size` is in logical units; the image has twice as many pixels each way, and the device pixel
// ratio lets painters keep using logical coordinates.
QImage canvas(QSize size) {
    QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(QColor::fromRgbF(0.08f, 0.08f, 0.08f));
    return image;
}

TEST(MeterFacesTest, Screenshots) {
    // Every VU theme at rest, at 0 VU with the lamp, and pinned.
    QImage vu = canvas({4 * 310, 3 * 180});
    {
        // The inner scope ends the painter before the image is saved.
        QPainter p(&vu);
        const VUTheme themes[] = {VUTheme::green, VUTheme::amber, VUTheme::ivory, VUTheme::blue};
        const double needles[] = {0, 1.0, 1.6};
        for (int t = 0; t < 4; ++t)
            for (int r = 0; r < 3; ++r)
                VUMeterFace::paint(p, QRectF(t * 310 + 4, r * 180 + 4, 302, 172),
                                   {needles[r], r % 2 ? "R" : "L", themes[t], r == 1, "VU"});
    }
    save(vu, "meters_vu_themes");

    std::vector<double> levels(31), peaks(31);
    for (size_t i = 0; i < 31; ++i) {
        // The ripple lifts band 1 to about 0.931, so its peak would be 1.011 without the cap.
        levels[i] = std::clamp(0.85 - 0.02 * double(i) + 0.12 * std::sin(double(i)), 0.0, 1.0);
        peaks[i] = std::min(1.0, levels[i] + 0.08);
    }
    QImage spectrum = canvas({340, 180});
    {
        QPainter p(&spectrum);
        SpectrumView::paint(p, QRectF(5, 4, 330, 172), levels, peaks);
    }
    save(spectrum, "meters_spectrum");

    QImage deck = canvas({2 * 490, 245});
    {
        QPainter p(&deck);
        TapeDeckView::paint(p, QRectF(5, 5, 480, 235), {0, 0, 1, {0.5, 0.7}, {0.9, 0.8}, true, {}, {}});
        TapeDeckView::paint(p, QRectF(495, 5, 480, 235), {-2000, -3000, 0.3, {0.0, 0.0}, {0.0, 0.0}, false, {}, {}});
    }
    save(deck, "meters_cassette_deck");
}

}  // namespace
}  // namespace quavel
