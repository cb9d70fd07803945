#include "UI/Tower/TowerVU.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "UI/Meters/VUMeterModel.h"

namespace quavel {

TowerVU::TowerVU(VUMeterModel* vu, int channel, VUTheme theme, QString caption, QSizeF size, QGraphicsItem* parent)
    : QGraphicsObject(parent), vu_(vu), channel_(channel), theme_(theme), caption_(std::move(caption)), size_(size) {
    setAcceptedMouseButtons(Qt::NoButton);
    if (vu) connect(vu, &VUMeterModel::deflectionChanged, this, [this] { update(); });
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

QRectF TowerVU::boundingRect() const { return QRectF(QPointF(0, 0), size_).adjusted(-18, -18, 18, 18); }

void TowerVU::paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) {
    layers_.paint(*p, QRectF(QPointF(0, 0), size_), face());
}

}  // namespace quavel
