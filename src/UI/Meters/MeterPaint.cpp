#include "UI/Meters/MeterPaint.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cstdint>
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

// floor(sum / span) for the sums a box pass meets, as a multiply and a shift
// (exact: the error stays below the smallest step of the fraction).
struct Mean {
    explicit Mean(int span) : factor((1u << 22) / uint32_t(span) + 1) {}
    uint8_t operator()(uint32_t sum) const { return uint8_t((sum * factor) >> 22); }
    uint32_t factor;
};

// One box pass along each row: every value becomes the mean (rounded down)
// of the 2r + 1 values around it, those outside counting as 0.
[[gnu::optimize("O3")]] void rowPass(uchar* bits, int width, int height, qsizetype stride, int r, Mean mean) {
    std::vector<uint32_t> prefix(static_cast<size_t>(width) + 1, 0);
    uint32_t* __restrict sums = prefix.data();
    for (int y = 0; y < height; ++y) {
        uchar* __restrict line = bits + y * stride;
        for (int i = 0; i < width; ++i) sums[i + 1] = sums[i] + line[i];
        const int head = std::min(r, width), tail = std::max(head, width - r - 1);
        for (int i = 0; i < head; ++i) line[i] = mean(sums[std::min(width, i + r + 1)]);
        for (int i = head; i < tail; ++i) line[i] = mean(sums[i + r + 1] - sums[i - r]);
        for (int i = tail; i < width; ++i) line[i] = mean(sums[std::min(width, i + r + 1)] - sums[std::max(0, i - r)]);
    }
}

// The same pass down each column, a row at a time so that memory is read in
// order and the compiler can work on many columns at once.
[[gnu::optimize("O3")]] void columnPass(uchar* bits, int width, int height, qsizetype stride, int r, Mean mean) {
    std::vector<uint32_t> sum(static_cast<size_t>(width), 0);
    std::vector<uchar> src(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) std::copy(bits + y * stride, bits + y * stride + width, src.begin() + y * width);
    uint32_t* __restrict total = sum.data();
    const uint32_t factor = mean.factor;
    for (int y = 0; y <= r && y < height; ++y) {
        const uchar* __restrict in = src.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) total[x] += in[x];
    }
    for (int y = 0; y < height; ++y) {
        uchar* __restrict line = bits + y * stride;
        for (int x = 0; x < width; ++x) line[x] = uint8_t((total[x] * factor) >> 22);
        if (y - r >= 0) {
            const uchar* __restrict gone = src.data() + size_t(y - r) * size_t(width);
            for (int x = 0; x < width; ++x) total[x] -= gone[x];
        }
        if (y + r + 1 < height) {
            const uchar* __restrict in = src.data() + size_t(y + r + 1) * size_t(width);
            for (int x = 0; x < width; ++x) total[x] += in[x];
        }
    }
}

// The axis-aligned rectangles `path` consists of, if it is nothing else.
bool rectangles(const QPainterPath& path, std::vector<QRectF>& out) {
    const int n = path.elementCount();
    if (n % 5 != 0) return false;
    out.reserve(size_t(n / 5));
    for (int i = 0; i < n; i += 5) {
        const QPainterPath::Element e[5] = {path.elementAt(i), path.elementAt(i + 1), path.elementAt(i + 2),
                                            path.elementAt(i + 3), path.elementAt(i + 4)};
        if (!e[0].isMoveTo() || !e[1].isLineTo() || !e[2].isLineTo() || !e[3].isLineTo() || !e[4].isLineTo())
            return false;
        const bool across = e[1].y == e[0].y && e[2].x == e[1].x && e[3].y == e[2].y && e[3].x == e[0].x;
        if (!across || e[4].x != e[0].x || e[4].y != e[0].y) return false;
        out.push_back(QRectF(QPointF(e[0].x, e[0].y), QPointF(e[2].x, e[2].y)).normalized());
    }
    return true;
}

// Adds the coverage of `r` (pixel units) to an 8-bit plane, with edges held
// to 1/256 of a pixel as Qt's rasterizer holds them.
void cover(QImage& plane, const QRectF& r) {
    auto fixed = [](double v) { return qint64(std::lround(v * 256)); };
    const qint64 x0 = fixed(r.left()), x1 = fixed(r.right()), y0 = fixed(r.top()), y1 = fixed(r.bottom());
    const int w = plane.width(), h = plane.height();
    const int px0 = std::max(0, int(x0 >> 8)), px1 = std::min(w - 1, int((x1 - 1) >> 8));
    const int py0 = std::max(0, int(y0 >> 8)), py1 = std::min(h - 1, int((y1 - 1) >> 8));
    auto overlap = [](qint64 a0, qint64 a1, int pixel) {
        return std::max<qint64>(0, std::min<qint64>(a1, qint64(pixel + 1) * 256) - std::max<qint64>(a0, qint64(pixel) * 256));
    };
    for (int y = py0; y <= py1; ++y) {
        const qint64 oy = overlap(y0, y1, y);
        uchar* line = plane.scanLine(y);
        for (int x = px0; x <= px1; ++x) {
            const qint64 c = (overlap(x0, x1, x) * oy) >> 8;
            line[x] = uchar(std::min<qint64>(255, line[x] + c));
        }
    }
}

// Qt's rounding for x · a / 255 on each premultiplied channel.
QRgb byteMul(QRgb x, uint a) {
    quint64 t = ((quint64(x) | (quint64(x) << 24)) & 0x00ff00ff00ff00ffULL) * a;
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
    t &= 0x00ff00ff00ff00ffULL;
    return QRgb(uint(t) | uint(t >> 24));
}

}  // namespace

Mask::Mask(const QPainterPath& path, double radius) {
    if (path.isEmpty()) return;
    pad_ = int(std::ceil(radius * 2)) + 1;
    area_ = path.boundingRect().adjusted(-pad_, -pad_, pad_, pad_);
    const QSize size(int(std::ceil(area_.width())), int(std::ceil(area_.height())));
    if (size.isEmpty()) return;
    coverage_ = QImage(size, QImage::Format_Alpha8);
    coverage_.fill(0);
    std::vector<QRectF> rects;
    if (rectangles(path, rects)) {
        for (const QRectF& r : rects) cover(coverage_, r.translated(-area_.topLeft()));
        return;
    }
    // Qt fills its own pixel format far faster than an 8-bit one; the alpha
    // of an opaque fill is the coverage.
    QImage argb(size, QImage::Format_ARGB32_Premultiplied);
    argb.fill(0);
    {
        QPainter m(&argb);
        m.setRenderHint(QPainter::Antialiasing);
        m.translate(-area_.topLeft());
        m.fillPath(path, Qt::black);
    }
    for (int y = 0; y < size.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uchar* to = coverage_.scanLine(y);
        for (int x = 0; x < size.width(); ++x) to[x] = uchar(qAlpha(from[x]));
    }
}

QImage Mask::blurred(const QColor& color, double radius, QRectF& area) const {
    // A smaller radius pads less: its picture is the middle of the coverage.
    const int pad = int(std::ceil(radius * 2)) + 1, inset = pad_ - pad;
    if (coverage_.isNull() || inset < 0) return {};
    area = area_.adjusted(inset, inset, -inset, -inset);
    const QSize size(int(std::ceil(area.width())), int(std::ceil(area.height())));
    if (size.isEmpty()) return {};
    QImage mask = coverage_.copy(inset, inset, size.width(), size.height());
    // Three box passes approach a Gaussian whose spread matches the radius.
    const int r = std::max(1, int(std::lround(radius / 2))), span = 2 * r + 1;
    const Mean mean(span);
    for (int pass = 0; pass < 3; ++pass) {
        rowPass(mask.bits(), size.width(), size.height(), mask.bytesPerLine(), r, mean);
        columnPass(mask.bits(), size.width(), size.height(), mask.bytesPerLine(), r, mean);
    }
    // The colour scaled by the blurred coverage, as Qt's DestinationIn would.
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    QImage fill(1, 1, QImage::Format_ARGB32_Premultiplied);
    fill.fill(color);
    const QRgb premultiplied = reinterpret_cast<const QRgb*>(fill.constScanLine(0))[0];
    for (int y = 0; y < size.height(); ++y) {
        const uchar* a = mask.constScanLine(y);
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < size.width(); ++x) line[x] = byteMul(premultiplied, a[x]);
    }
    return out;
}

void Mask::glow(QPainter& p, const QColor& color, double radius) const {
    QRectF area;
    const QImage image = blurred(color, radius, area);
    if (!image.isNull()) p.drawImage(area.topLeft(), image);
}

void glow(QPainter& p, const QPainterPath& path, const QColor& color, double radius) {
    Mask(path, radius).glow(p, color, radius);
}

void clipRows(QPainter& p, const QRectF& rect, const std::function<void()>& draw) {
    const QTransform device = p.deviceTransform();
    if (device.type() > QTransform::TxScale) {
        // Rotated: a mask after all.
        p.save();
        QPainterPath path;
        path.addRect(rect);
        p.setClipPath(path, Qt::IntersectClip);
        draw();
        p.restore();
        return;
    }
    const QTransform back = device.inverted();
    const QRectF span = device.mapRect(rect);
    const double top = span.top(), bottom = span.bottom();
    const double left = std::floor(span.left()), right = std::ceil(span.right());
    auto clipped = [&](double y0, double y1, double share) {
        if (y1 <= y0 || share <= 0) return;
        p.save();
        p.setClipRect(back.mapRect(QRectF(left, y0, right - left, y1 - y0)), Qt::IntersectClip);
        if (share < 1) p.setOpacity(p.opacity() * share);
        draw();
        p.restore();
    };
    const double firstWhole = std::ceil(top), lastWhole = std::floor(bottom);
    if (firstWhole > lastWhole) {
        clipped(std::floor(top), std::floor(top) + 1, bottom - top);
        return;
    }
    clipped(firstWhole, lastWhole, 1);
    clipped(firstWhole - 1, firstWhole, firstWhole - top);
    clipped(lastWhole, lastWhole + 1, bottom - lastWhole);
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
        QImage image = Mask(local.translated(0, 3), 6).blurred(QColor(0, 0, 0, 153), 6, area);
        it = shadows.emplace(key, std::make_pair(std::move(image), area.topLeft())).first;
    }
    if (!it->second.first.isNull()) {
        // On an unscaled painter a picture lands on whole pixels; rounding
        // halves up wherever it lies keeps the shadow where it falls when the
        // bezel is drawn into a kept picture at another origin.
        QPointF at = rect.topLeft() + it->second.second;
        const QTransform t = p.deviceTransform();
        if (t.type() <= QTransform::TxTranslate) {
            const QPointF d = t.map(at);
            at += QPointF(std::floor(d.x() + 0.5) - d.x(), std::floor(d.y() + 0.5) - d.y());
        }
        p.drawImage(at, it->second.first);
    }
    p.fillPath(shape, g);
    p.restore();
}

}  // namespace quavel::MeterPaint
