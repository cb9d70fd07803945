#include "UI/Tower/TowerVU.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "UI/Meters/MeterLayer.h"
#include "UI/Meters/MeterPaint.h"
#include "UI/Meters/VUMeterModel.h"
#include "UI/Tower/TowerBlit.h"
#include "UI/Tower/TowerCanvas.h"

namespace quavel {
namespace {

// The dial's window inside the bezel.
QRectF canvasOf(const QRectF& bounds) { return MeterPaint::fit(bounds, VUMeterFace::kAspect).adjusted(7, 7, -7, -7); }

}  // namespace

TowerVU::TowerVU(VUMeterModel* vu, int channel, VUTheme theme, QString caption, QSizeF size, QGraphicsItem* parent)
    : QGraphicsObject(parent), vu_(vu), channel_(channel), theme_(theme), caption_(std::move(caption)), size_(size) {
    setAcceptedMouseButtons(Qt::NoButton);
    // The exposed part reaches paint(), which then makes only that part of the frame.
    setFlag(ItemUsesExtendedStyleOption);
    TowerCanvas::markLive(this);
    if (vu) connect(vu, &VUMeterModel::deflectionChanged, this, &TowerVU::follow);
    shown_ = face();
}

void TowerVU::follow() {
    const VUMeterFace::Face now = face();
    const QRectF bounds(QPointF(0, 0), size_);
    if (now.peak == shown_.peak && !VUMeterFace::needleMoved(shown_.deflection, now.deflection, bounds, pixels_))
        return;
    // A lamp changes the dial; a needle alone, where it was and where it is.
    const QRectF needles = VUMeterFace::needleArea(bounds, shown_.deflection) |
                           VUMeterFace::needleArea(bounds, now.deflection);
    const bool dial = now.peak != shown_.peak;
    shown_ = now;
    TowerCanvas::repaintLive(this, dial ? QRectF() : needles.adjusted(-1, -1, 1, 1));
}

double TowerVU::wattScale(double volume) { return std::pow(std::max(volume, 0.04), 1.4); }

void TowerVU::setScale(std::function<double()> scale) {
    scale_ = std::move(scale);
    shown_ = face();
    TowerCanvas::repaintLive(this);
}

void TowerVU::setTheme(VUTheme theme) {
    if (theme == theme_) return;
    theme_ = theme;
    shown_.theme = theme;
    layers_.drop();
    dial_ = {};
    update();
}

VUMeterFace::Face TowerVU::face() const {
    VUMeterFace::Face f;
    const int ch = channel_ == 0 ? 0 : 1;
    f.deflection = vu_ ? vu_->deflection()[ch] * (scale_ ? scale_() : 1.0) : 0.0;
    f.peak = vu_ ? vu_->peakLit()[ch] : false;
    f.channel = channel_ == 0 ? QStringLiteral("L") : QStringLiteral("R");
    f.theme = theme_;
    f.caption = caption_;
    return f;
}


QRectF TowerVU::boundingRect() const { return QRectF(QPointF(0, 0), size_).adjusted(-20, -20, 20, 20); }

void TowerVU::paint(QPainter* p, const QStyleOptionGraphicsItem* option, QWidget*) {
    // The dial is kept as a picture and only the needle is drawn per frame,
    // into a frame of the canvas's own pixel size that is then copied pixel
    // for pixel: a scaled copy would cost far more each frame. The needle is
    // the one the last repaint asked for, also where a repaint reaches only
    // part of the dial.
    const double s = std::max(0.05, MeterLayer::ratio(*p) * std::abs(p->worldTransform().m11()));
    pixels_ = s;
    const double pad = std::ceil(18 * s) / s;
    const QRectF area(-pad, -pad, size_.width() + 2 * pad, size_.height() + 2 * pad);
    const QSize pixels(int(std::ceil(area.width() * s)), int(std::ceil(area.height() * s)));
    const QRectF bounds(QPointF(0, 0), size_);
    if (frame_.size() != pixels || frame_.devicePixelRatio() != s) {
        frame_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        layers_.drop();
        dial_ = {};
    }
    // The frame's pixels the repaint reaches, with two to spare where it lands
    // between device pixels: only they are made anew, and only they are
    // shown, where the frame lands pixel for pixel.
    QRect made(QPoint(0, 0), pixels);
    if (option && option->exposedRect.isValid() && TowerBlit::pixelForPixel(*p, s)) {
        const QRectF exposed = option->exposedRect.translated(pad, pad);
        made &= QRectF(exposed.topLeft() * s, exposed.size() * s).toAlignedRect().adjusted(-2, -2, 2, 2);
    }
    if (made.isEmpty()) return;
    if (s >= 1) {
        // A painter on a picture of ratio s draws s pixels a unit itself.
        frame_.setDevicePixelRatio(s);
        QPainter q(&frame_);
        q.setCompositionMode(QPainter::CompositionMode_Source);
        q.fillRect(QRectF(QPointF(made.topLeft()) / s, QSizeF(made.size()) / s), Qt::transparent);
        q.setCompositionMode(QPainter::CompositionMode_SourceOver);
        q.setClipRect(QRectF(QPointF(made.topLeft()) / s, QSizeF(made.size()) / s));
        q.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        q.translate(pad, pad);
        layers_.paint(q, bounds, shown_);
    } else {
        // Below one pixel a unit a painter does not shrink by the picture's
        // ratio, so the dial is drawn at one pixel a unit once per look and
        // reduced into a picture of its own; the needle goes on a copy of it.
        if (dial_.image.isNull() || dial_.peak != shown_.peak || dial_.theme != shown_.theme) {
            // At one pixel a unit the layer lands pixel for pixel on a whole margin.
            const double margin = 18;
            QImage full(QSize(int(std::ceil(size_.width() + 2 * margin)), int(std::ceil(size_.height() + 2 * margin))),
                        QImage::Format_ARGB32_Premultiplied);
            full.fill(Qt::transparent);
            const VUMeterFace::Face still = shown_;
            {
                QPainter q(&full);
                q.translate(margin, margin);
                layers_.paint(q, bounds, still);
            }
            // The layer now holds the bezel and scale without the needle.
            full.fill(Qt::transparent);
            {
                QPainter q(&full);
                q.translate(margin, margin);
                const double m = MeterPaint::kShadowReach;
                layers_.dial[still.peak ? 1 : 0].put(q, bounds.adjusted(-m, -m, m, m));
            }
            dial_.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            dial_.image.fill(Qt::transparent);
            QPainter q(&dial_.image);
            q.setRenderHint(QPainter::SmoothPixmapTransform);
            q.scale(s, s);
            q.translate(pad, pad);
            q.drawImage(QRectF(QPointF(-margin, -margin), QSizeF(full.size())), full);
            dial_.glass = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            dial_.glass.fill(Qt::transparent);
            QPainter g(&dial_.glass);
            g.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            g.scale(s, s);
            g.translate(pad, pad);
            VUMeterFace::paintGlass(g, canvasOf(bounds));
            dial_.peak = still.peak;
            dial_.theme = still.theme;
        }
        frame_.setDevicePixelRatio(1);
        const size_t row = size_t(made.width()) * sizeof(QRgb);
        for (int y = made.top(); y <= made.bottom(); ++y)
            std::memcpy(reinterpret_cast<QRgb*>(frame_.scanLine(y)) + made.left(),
                        reinterpret_cast<const QRgb*>(dial_.image.constScanLine(y)) + made.left(), row);
        QPainter q(&frame_);
        q.setClipRect(made);
        q.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        q.scale(s, s);
        q.translate(pad, pad);
        // The needle, clipped to the dial's window, under the glass.
        VUMeterFace::paintBareNeedle(q, canvasOf(bounds), shown_);
        q.resetTransform();
        q.drawImage(0, 0, dial_.glass);
        q.end();
        frame_.setDevicePixelRatio(s);
    }
    if (made.size() == pixels) TowerBlit::atDevicePixels(*p, area.topLeft(), frame_);
    else TowerBlit::partAtDevicePixels(*p, area.topLeft(), frame_, made);
}

}  // namespace quavel
