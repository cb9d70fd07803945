#include "UI/Meters/MeterPaint.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace quavel::MeterPaint {

QRectF fit(const QRectF& space, double aspect) {
    double w = space.width(), h = space.height();
    if (w <= 0 || h <= 0) return {space.center(), QSizeF(0, 0)};
    if (w / h > aspect) w = h * aspect;
    else h = w / aspect;
    return {space.center().x() - w / 2, space.center().y() - h / 2, w, h};
}

namespace {

// One running-sum box pass over rows (horizontal) or columns of an 8-bit plane.
void boxPass(uchar* bits, int width, int height, qsizetype stride, int r, bool horizontal) {
    const int len = horizontal ? width : height, lines = horizontal ? height : width;
    const qsizetype step = horizontal ? 1 : stride, lineStep = horizontal ? stride : 1;
    std::vector<int> src(static_cast<size_t>(len));
    const int span = 2 * r + 1;
    for (int l = 0; l < lines; ++l) {
        uchar* line = bits + l * lineStep;
        for (int i = 0; i < len; ++i) src[size_t(i)] = line[i * step];
        int sum = 0;
        for (int i = -r; i <= r; ++i) sum += (i >= 0 && i < len) ? src[size_t(i)] : 0;
        for (int i = 0; i < len; ++i) {
            line[i * step] = uchar(sum / span);
            const int out = i - r, in = i + r + 1;
            if (out >= 0) sum -= src[size_t(out)];
            if (in < len) sum += src[size_t(in)];
        }
    }
}

// A blurred image of `path` filled in `color`, covering `area` (logical units).
QImage blurred(const QPainterPath& path, const QColor& color, double radius, QRectF& area) {
    const int pad = int(std::ceil(radius * 2)) + 1;
    area = path.boundingRect().adjusted(-pad, -pad, pad, pad);
    const QSize size(int(std::ceil(area.width())), int(std::ceil(area.height())));
    if (size.isEmpty()) return {};
    QImage mask(size, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter m(&mask);
        m.setRenderHint(QPainter::Antialiasing);
        m.translate(-area.topLeft());
        m.fillPath(path, Qt::black);
    }
    // Three box passes approach a Gaussian whose spread matches the radius.
    const int r = std::max(1, int(std::lround(radius / 2)));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(mask.bits(), size.width(), size.height(), mask.bytesPerLine(), r, true);
        boxPass(mask.bits(), size.width(), size.height(), mask.bytesPerLine(), r, false);
    }
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(color);
    QPainter o(&out);
    o.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    o.drawImage(0, 0, mask);
    return out;
}

}  // namespace

void glow(QPainter& p, const QPainterPath& path, const QColor& color, double radius) {
    if (path.isEmpty()) return;
    QRectF area;
    const QImage image = blurred(path, color, radius, area);
    if (!image.isNull()) p.drawImage(area.topLeft(), image);
}

void shadowedFill(QPainter& p, const QPainterPath& path, const QColor& fill, double alpha, double radius,
                  QPointF offset) {
    glow(p, path.translated(offset), QColor(0, 0, 0, int(std::lround(alpha * 255))), radius);
    p.fillPath(path, fill);
}

void bezel(QPainter& p, const QRectF& rect) {
    if (rect.isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, 10, 10);
    QLinearGradient g(rect.topLeft(), rect.bottomLeft());
    g.setColorAt(0, QColor::fromRgbF(0.16f, 0.16f, 0.16f));
    g.setColorAt(1, QColor::fromRgbF(0.07f, 0.07f, 0.07f));
    // The shadow depends only on the size: blurred once per size, not per frame.
    static std::map<std::pair<int, int>, std::pair<QImage, QPointF>> shadows;
    const auto key = std::make_pair(int(std::lround(rect.width() * 4)), int(std::lround(rect.height() * 4)));
    auto it = shadows.find(key);
    if (it == shadows.end()) {
        if (shadows.size() > 32) shadows.clear();
        QPainterPath local;
        local.addRoundedRect(QRectF(QPointF(0, 0), rect.size()), 10, 10);
        QRectF area;
        QImage image = blurred(local.translated(0, 3), QColor(0, 0, 0, 153), 6, area);
        it = shadows.emplace(key, std::make_pair(std::move(image), area.topLeft())).first;
    }
    if (!it->second.first.isNull()) p.drawImage(rect.topLeft() + it->second.second, it->second.first);
    p.fillPath(shape, g);
    p.restore();
}

}  // namespace quavel::MeterPaint
