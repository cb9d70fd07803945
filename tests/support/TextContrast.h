#pragma once
// Whether every text a widget tree paints reads: each run of text is caught
// with its pen and the part of its place left in sight by the clips (by a
// paint device that draws nothing), and its colour is compared with the
// background the widget really draws around that part in a grab of the widget.
// Header-only: for test programs with widgets.

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "support/VisibleTexts.h"

namespace quavel::test {

struct TextRun {
    QString text;
    QRectF box;    // the part in sight, in the widget's coordinates
    QColor color;  // the pen's, when it is a plain colour
    QRectF within;  // where its painter may draw: the widget's visible part and the clip
};

class TextRunEngine : public QPaintEngine {
public:
    explicit TextRunEngine(std::vector<TextRun>& runs) : QPaintEngine(AllFeatures), runs_(runs) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override {
        if (state.state() & DirtyPen) pen_ = state.pen();
        if (state.state() & DirtyTransform) transform_ = state.transform();
        if (state.state() & DirtyOpacity) opacity_ = state.opacity();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    void drawTextItem(const QPointF& at, const QTextItem& item) override {
        // Gradient pens and faded texts are judged by eye, not here.
        if (pen_.brush().style() != Qt::SolidPattern || opacity_ < 0.99 || item.text().trimmed().isEmpty()) return;
        const QRectF box(at.x(), at.y() - item.ascent(), item.width(), item.ascent() + item.descent());
        // Only the part left by the widget's visible region and the painter's
        // clip shows; a text clipped away entirely is never seen.
        QRectF within(-1e6, -1e6, 2e6, 2e6);
        if (const QRegion visible = systemClip(); !visible.isEmpty()) within &= QRectF(visible.boundingRect());
        if (painter() && painter()->hasClipping()) within &= transform_.mapRect(painter()->clipBoundingRect());
        const QRectF shown = transform_.mapRect(box) & within;
        if (shown.isEmpty()) return;
        runs_.push_back({item.text().trimmed(), shown, pen_.color(), within});
    }
    Type type() const override { return User; }

private:
    std::vector<TextRun>& runs_;
    QPen pen_;
    QTransform transform_;
    double opacity_ = 1;
};

using TextRunDevice = EngineDevice<TextRunEngine>;

// The WCAG contrast ratio of two opaque colours (1 to 21).
inline double contrastRatio(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The texts of `widget` whose colour stands out less than `least` from the
// background drawn around them. The background is read on a ring of pixels
// just outside each text's box, where no glyph of it lies, inside the part
// its painter may draw (all the ring when none of it is), and taken as the
// ring's pixel of middle luminance: a plain fill gives its colour, a gradient
// its middle. Texts inside a widget of `skip` are not judged.
inline std::vector<std::string> unreadableTexts(QWidget& widget, double least = 3.0,
                                                const std::vector<const QWidget*>& skip = {}) {
    std::vector<TextRun> runs;
    TextRunDevice device(widget.size(), runs);
    widget.render(&device);
    QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const double scale = double(image.width()) / std::max(1, widget.width());
    const auto luminance = [](QRgb c) { return 0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c); };
    std::vector<std::string> out;
    for (const TextRun& run : runs) {
        const bool skipped = std::any_of(skip.begin(), skip.end(), [&](const QWidget* w) {
            return w->isVisible() && QRectF(w->mapTo(&widget, QPoint(0, 0)), w->size()).contains(run.box.center());
        });
        if (skipped) continue;
        const QRect box = QRectF(run.box.topLeft() * scale, run.box.size() * scale).toRect();
        if ((box & image.rect()).width() < 2 || (box & image.rect()).height() < 2) continue;
        std::vector<QRgb> ring, inside;
        const QRect outer = box.adjusted(-2, -2, 2, 2) & image.rect();
        const QRect within = QRectF(run.within.topLeft() * scale, run.within.size() * scale).toAlignedRect();
        for (int y = outer.top(); y <= outer.bottom(); ++y)
            for (int x = outer.left(); x <= outer.right(); ++x)
                if (!box.contains(x, y)) (within.contains(x, y) ? inside : ring).push_back(image.pixel(x, y));
        if (!inside.empty()) ring = std::move(inside);
        if (ring.empty()) continue;
        std::nth_element(ring.begin(), ring.begin() + long(ring.size() / 2), ring.end(),
                         [&](QRgb a, QRgb b) { return luminance(a) < luminance(b); });
        const QColor background = QColor::fromRgb(ring[ring.size() / 2]);
        // A translucent pen shows as its blend over the background.
        QColor ink = run.color;
        const double alpha = ink.alphaF();
        ink = QColor::fromRgbF(ink.redF() * alpha + background.redF() * (1 - alpha),
                               ink.greenF() * alpha + background.greenF() * (1 - alpha),
                               ink.blueF() * alpha + background.blueF() * (1 - alpha));
        if (const double ratio = contrastRatio(ink, background); ratio < least)
            out.push_back(run.text.toStdString() + " (" + ink.name().toStdString() + " on " +
                          background.name().toStdString() + ", " + std::to_string(ratio) + ")");
    }
    return out;
}

}  // namespace quavel::test
