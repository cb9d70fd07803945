/*
 * Keeps a drawn picture with the size, ratio and look it was made for, and copies it to a painter.
 * keep() calls begin() when one of these changes, then draws into the cleared image; put() copies
 * it, and drop() forgets both picture and key.
 */
#include "UI/Meters/MeterLayer.h"

#include <QPaintDevice>

#include <cmath>

namespace quavel {

double MeterLayer::ratio(const QPainter& p) {
    const QPaintDevice* device = p.device();
    return device ? device->devicePixelRatioF() : 1.0;
}

bool MeterLayer::aligned(const QPainter& p, QPointF origin) {
    const QTransform t = p.deviceTransform();
    const double dpr = ratio(p);
    if (t.type() > QTransform::TxScale || t.m11() != dpr || t.m22() != dpr) return false;
    const QPointF at = t.map(origin);
    auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
    return whole(at.x()) && whole(at.y());
}

bool MeterLayer::begin(const QRectF& area, double dpr, const QString& look) {
    ++draws_;
    // The key is recorded even for an empty area, so keep() does not try again every frame.
    kept_ = true;
    size_ = area.size();
    dpr_ = dpr;
    look_ = look;
    // The small allowance absorbs floating-point noise: 100 units at ratio 1.1 give
    // 110.00000000000001, which must make 110 pixels, not 111.
    const QSize pixels(int(std::ceil(area.width() * dpr - 1e-6)), int(std::ceil(area.height() * dpr - 1e-6)));
    if (pixels.isEmpty()) {
        image_ = QImage();
        return false;
    }
    const QImage::Format format =
        cover_ == Cover::whole ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    if (image_.size() != pixels) image_ = QImage(pixels, format);
    image_.setDevicePixelRatio(dpr);
    image_.fill(Qt::transparent);
    return true;
}

void MeterLayer::put(QPainter& p, const QRectF& area) const {
    if (!image_.isNull()) p.drawImage(area.topLeft(), image_);
}

void MeterLayer::put(QPainter& p, const QRectF& target, const QRect& pixels) const {
    if (!image_.isNull()) p.drawImage(target, image_, QRectF(pixels));
}

void MeterLayer::drop() {
    image_ = QImage();
    kept_ = false;
    size_ = {};
    dpr_ = 0;
    look_.clear();
}

void MeterLayer::lay(QPainter& p, const QImage& image, QPoint pixel) {
    // The device transform holds, after the painter's own, the ratio and the
    // offset of a widget painted inside its window, which resetTransform()
    // keeps: the picture's place is given in the painter's units before them.
    const QTransform fixed = p.worldTransform().inverted() * p.deviceTransform();
    const double r = ratio(p);
    p.save();
    // Cancelling the fixed part leaves a scale by the ratio and a shift to the pixel. At ratio 2
    // an 80-pixel picture measures 40 units and is scaled back to 80 device pixels.
    p.setWorldTransform(QTransform::fromScale(r, r) * QTransform::fromTranslate(pixel.x(), pixel.y()) *
                        fixed.inverted());
    p.drawImage(QPointF(0, 0), image);
    p.restore();
}

}  // namespace quavel
