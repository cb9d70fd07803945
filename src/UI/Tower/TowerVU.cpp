#include "UI/Tower/TowerVU.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "UI/Meters/MeterLayer.h"
#include "UI/Meters/VUMeterModel.h"
#include "UI/Tower/TowerBlit.h"

namespace quavel {

TowerVU::TowerVU(VUMeterModel* vu, int channel, VUTheme theme, QString caption, QSizeF size, QGraphicsItem* parent)
    : QGraphicsObject(parent), vu_(vu), channel_(channel), theme_(theme), caption_(std::move(caption)), size_(size) {
    setAcceptedMouseButtons(Qt::NoButton);
    if (vu) connect(vu, &VUMeterModel::deflectionChanged, this, &TowerVU::follow);
    shown_ = face();
}

void TowerVU::follow() {
    const VUMeterFace::Face now = face();
    if (now.peak == shown_.peak &&
        !VUMeterFace::needleMoved(shown_.deflection, now.deflection, QRectF(QPointF(0, 0), size_), pixels_))
        return;
    shown_ = now;
    update();
}

double TowerVU::wattScale(double volume) { return std::pow(std::max(volume, 0.04), 1.4); }

void TowerVU::setScale(std::function<double()> scale) {
    scale_ = std::move(scale);
    update();
}

void TowerVU::setTheme(VUTheme theme) {
    if (theme == theme_) return;
    theme_ = theme;
    layers_.drop();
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

void TowerVU::paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) {
    // The dial is kept as a picture only when it is drawn pixel for pixel;
    // the canvas is scaled, so the dial is drawn into a frame of its own at
    // the canvas's pixel size (at least one pixel a point) and that frame is
    // copied: each frame then draws only the needle.
    const double s = std::max(1.0, MeterLayer::ratio(*p) * std::abs(p->worldTransform().m11()));
    pixels_ = s;
    shown_ = face();
    const double pad = std::ceil(18 * s) / s;
    const QRectF area(-pad, -pad, size_.width() + 2 * pad, size_.height() + 2 * pad);
    const QSize pixels(int(std::ceil(area.width() * s)), int(std::ceil(area.height() * s)));
    if (frame_.size() != pixels || frame_.devicePixelRatio() != s) {
        frame_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        frame_.setDevicePixelRatio(s);
        layers_.drop();
    }
    frame_.fill(Qt::transparent);
    {
        QPainter q(&frame_);
        q.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        q.translate(pad, pad);
        layers_.paint(q, QRectF(QPointF(0, 0), size_), face());
    }
    TowerBlit::atDevicePixels(*p, area.topLeft(), frame_);
}

}  // namespace quavel
