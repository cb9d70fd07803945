#include "UI/Tower/TowerBlit.h"

#include <QPainter>

#include <cmath>

namespace quavel::TowerBlit {

bool pixelForPixel(const QPainter& p, double scale) {
    const QTransform t = p.deviceTransform();
    return t.type() <= QTransform::TxScale && t.m11() > 0 && t.m22() > 0 && std::abs(t.m11() - scale) < 1e-9 &&
           std::abs(t.m22() - scale) < 1e-9;
}

void atDevicePixels(QPainter& p, QPointF at, const QImage& image) {
    if (image.isNull()) return;
    if (!pixelForPixel(p, image.devicePixelRatio())) {
        p.drawImage(QRectF(at, image.deviceIndependentSize()), image);
        return;
    }
    partAtDevicePixels(p, at, image, image.rect());
}

void partAtDevicePixels(QPainter& p, QPointF at, const QImage& image, const QRect& pixels) {
    const QRect part = pixels & image.rect();
    if (part.isEmpty()) return;
    const QTransform t = p.deviceTransform();
    const QPointF device = t.map(at);
    p.save();
    // The world transform that leaves device pixels as they are.
    p.setWorldTransform(t.inverted() * p.worldTransform());
    // Filtering changes nothing at a whole-pixel offset, but with it set the
    // raster engine takes its span path and, past a few dozen rows, wakes
    // helper threads for a plain copy.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRectF(part).translated(std::round(device.x()), std::round(device.y())), image, QRectF(part));
    p.restore();
}

void Layer::put(QPainter& p, QPointF origin) const {
    p.save();
    p.setWorldTransform(p.deviceTransform().inverted() * p.worldTransform());
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(origin, image_);
    p.restore();
}

}  // namespace quavel::TowerBlit
