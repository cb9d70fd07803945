#pragma once
// Copies a picture kept at the canvas's own pixel size onto the canvas.

#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <cmath>

namespace quavel::TowerBlit {

// Draws `image`, made at the painter's device pixels (its device pixel ratio
// being the painter's whole scale), with its top-left corner at the logical
// point `at`. Under a painter that is only scaled, it lands on the nearest
// whole device pixel and is copied as it stands: the scaled, filtered draw
// cost far more each frame and changed nothing visible. Otherwise it is
// drawn at its logical size.
void atDevicePixels(QPainter& p, QPointF at, const QImage& image);
// Whether such a picture of device pixel ratio `scale` lands pixel for pixel under `p`.
bool pixelForPixel(const QPainter& p, double scale);
// Copies the picture's `pixels` (its own pixel units) alone to where
// atDevicePixels() puts them; only where pixelForPixel() holds.
void partAtDevicePixels(QPainter& p, QPointF at, const QImage& image, const QRect& pixels);

// A still part of an item kept as a picture of the painter's own device
// pixels, including where the item falls between two pixels, and copied
// unscaled each frame: a picture kept at another scale would be scaled and
// filtered on every frame. Redrawn when the look, the scale or that
// fraction changes; drawn directly under a rotating painter. Main thread.
class Layer {
public:
    template <class Draw>
    void paint(QPainter& p, const QRectF& area, const QString& look, Draw draw) {
        const QTransform t = p.deviceTransform();
        if (t.type() > QTransform::TxScale) {
            draw(p);
            return;
        }
        const QRectF device = t.mapRect(area);
        const QPointF origin(std::floor(device.left()), std::floor(device.top()));
        const QPointF fraction = device.topLeft() - origin;
        if (image_.isNull() || look != look_ || t.m11() != scale_.x() || t.m22() != scale_.y() ||
            fraction != fraction_) {
            const QSize pixels(int(std::ceil(device.right() - origin.x())), int(std::ceil(device.bottom() - origin.y())));
            look_ = look;
            scale_ = {t.m11(), t.m22()};
            fraction_ = fraction;
            image_ = QImage(pixels.expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
            image_.fill(Qt::transparent);
            ++draws_;
            QPainter layer(&image_);
            layer.translate(fraction);
            layer.scale(t.m11(), t.m22());
            layer.translate(-area.topLeft());
            draw(layer);
        }
        put(p, origin);
    }
    void drop() { image_ = QImage(); }
    // How many times the picture was drawn (for tests).
    int draws() const { return draws_; }

private:
    void put(QPainter& p, QPointF origin) const;

    QImage image_;
    QString look_;
    QPointF scale_, fraction_;
    int draws_ = 0;
};

}  // namespace quavel::TowerBlit
