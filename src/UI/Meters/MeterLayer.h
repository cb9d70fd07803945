#pragma once
// A picture of the part of a meter that does not move (face, scale, shell,
// grid, labels), drawn once per size, device pixel ratio and look and then
// copied on every frame. A view keeps one per layer and drops it when its
// size or appearance changes. Main thread.

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <cmath>
#include <utility>
#include <vector>

namespace quavel {

class MeterLayer {
public:
    // An opaque picture (one that covers its whole area) is copied row by
    // row instead of blended.
    enum class Cover { partial, whole };
    explicit MeterLayer(Cover cover = Cover::partial) : cover_(cover) {}

    // Whether a picture kept at the painter's device pixel ratio lands on
    // `origin` pixel for pixel: the painter is neither scaled beyond that
    // ratio nor rotated, and `origin` falls on a whole device pixel.
    static bool aligned(const QPainter& p, QPointF origin);
    // The painter's device pixel ratio.
    static double ratio(const QPainter& p);
    // Draws `image` (made at the painter's ratio) pixel for pixel with its
    // corner on the device pixel `pixel`, as deviceTransform() counts them:
    // for a widget inside a window, from the window's corner.
    static void lay(QPainter& p, const QImage& image, QPoint pixel);

    // Makes sure the picture of `area` (logical units) for `look` is kept,
    // redrawing it with `draw(QPainter&)` in the painter's logical
    // coordinates when the area's size, the ratio or the look changed.
    // `finish(QImage&)`, when given, then works on the finished picture's pixels.
    template <class Draw>
    void keep(const QPainter& p, const QRectF& area, const QString& look, Draw draw) {
        keep(p, area, look, draw, [](QImage&) {});
    }
    template <class Draw, class Finish>
    void keep(const QPainter& p, const QRectF& area, const QString& look, Draw draw, Finish finish) {
        const double dpr = ratio(p);
        if (!kept_ || area.size() != size_ || dpr != dpr_ || look != look_) {
            if (begin(area, dpr, look)) {
                {
                    QPainter layer(&image_);
                    layer.translate(-area.topLeft());
                    draw(layer);
                }
                finish(image_);
            }
        }
    }
    // keep(), then the picture drawn at its place.
    template <class Draw>
    void paint(QPainter& p, const QRectF& area, const QString& look, Draw draw) {
        keep(p, area, look, draw);
        put(p, area);
    }
    // Draws the kept picture at `area`, or its `pixels` (picture pixels) at `target`.
    void put(QPainter& p, const QRectF& area) const;
    void put(QPainter& p, const QRectF& target, const QRect& pixels) const;

    // Forgets the picture (the next paint redraws it).
    void drop();
    // The next keep() redraws the picture, in the memory it has.
    void stale() { kept_ = false; }
    // How many times the picture was drawn (for tests and benchmarks).
    int draws() const { return draws_; }
    bool empty() const { return image_.isNull(); }

private:
    // Makes a clear picture for the new key; false when the area is empty.
    bool begin(const QRectF& area, double dpr, const QString& look);

    Cover cover_;
    QImage image_;
    QSizeF size_;
    double dpr_ = 0;
    QString look_;
    bool kept_ = false;
    int draws_ = 0;
};

// Pictures of a turning part (a reel's hub), one per rotation step, each
// kept in device pixels where the part lies, so that a frame lays the step
// it shows pixel for pixel. They hold for a `size` of the drawing, the
// painter's scale and the fractions of a device pixel of its place, which
// must only scale and move. Main thread.
class StepPictures {
public:
    // Lays step `index` of `steps`, covering `area` (the painter's units),
    // drawn the first time with `draw(QPainter&)` in the painter's units.
    template <class Draw>
    void put(QPainter& p, double size, int index, int steps, const QRectF& area, Draw draw) {
        const QTransform device = p.deviceTransform();
        const QPoint whole(int(std::floor(device.dx())), int(std::floor(device.dy())));
        const QTransform at(device.m11(), 0, 0, device.m22(), device.dx() - whole.x(), device.dy() - whole.y());
        if (at != at_ || size != size_ || int(pictures_.size()) != steps) {
            pictures_.assign(size_t(steps), {});
            at_ = at;
            size_ = size;
        }
        auto& [image, offset] = pictures_[size_t(index)];
        if (image.isNull()) {
            const QRect pixels = device.mapRect(area).toAlignedRect();
            if (pixels.isEmpty()) return;
            image = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            {
                QPainter q(&image);
                q.setRenderHints(p.renderHints());
                q.setTransform(device * QTransform::fromTranslate(-pixels.x(), -pixels.y()));
                draw(q);
            }
            image.setDevicePixelRatio(MeterLayer::ratio(p));
            offset = pixels.topLeft() - whole;
        }
        MeterLayer::lay(p, image, offset + whole);
    }

private:
    QTransform at_;
    double size_ = 0;
    std::vector<std::pair<QImage, QPoint>> pictures_;
};

}  // namespace quavel
