#include "UI/Tower/TowerBlit.h"

#include <QPainter>

#include <cmath>

namespace quavel::TowerBlit {

void atDevicePixels(QPainter& p, QPointF at, const QImage& image) {
    if (image.isNull()) return;
    const QTransform t = p.deviceTransform();
    const double scale = image.devicePixelRatio();
    const bool pixelForPixel = t.type() <= QTransform::TxScale && t.m11() > 0 && t.m22() > 0 &&
                               std::abs(t.m11() - scale) < 1e-9 && std::abs(t.m22() - scale) < 1e-9;
    if (!pixelForPixel) {
        p.drawImage(QRectF(at, image.deviceIndependentSize()), image);
        return;
    }
    const QPointF device = t.map(at);
    const QRectF pixels(0, 0, image.width(), image.height());
    p.save();
    // The world transform that leaves device pixels as they are.
    p.setWorldTransform(t.inverted() * p.worldTransform());
    // Filtering changes nothing at a whole-pixel offset, but with it set the
    // raster engine takes its span path and, past a few dozen rows, wakes
    // helper threads for a plain copy.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(pixels.translated(std::round(device.x()), std::round(device.y())), image, pixels);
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
