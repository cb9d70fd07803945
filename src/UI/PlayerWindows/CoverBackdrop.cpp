/*
 * Makes a dim, blurred picture of a cover and keeps the last one made. A call to picture() builds
 * a key from its arguments and the theme; a match returns the kept pixmap, otherwise the
 * background, the blurred cover and the veil are painted in that order and stored. The blur runs
 * on a small copy through repeated box passes, rows then columns, and smooth scaling brings it up
 * to full size.
 */
#include "UI/PlayerWindows/CoverBackdrop.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "UI/Kit/Theme.h"

namespace quavel {

namespace {

constexpr int kWorkFactor = 8;

// One pass of a box blur of `radius` along rows (horizontal) or columns,
// edges repeated. Premultiplied ARGB, so transparent pixels blend correctly.
void boxPass(QImage& image, int radius, bool horizontal) {
    const int w = image.width(), h = image.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    const int window = 2 * radius + 1;
    std::vector<uint32_t> line(static_cast<size_t>(length));
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> QRgb* {
            return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(l)) + i
                              : reinterpret_cast<QRgb*>(image.scanLine(i)) + l;
        };
        // The averages are written back into the same pixels, so the sums read from this copy;
        // reading the image would feed blurred values into later sums.
        for (int i = 0; i < length; ++i) line[size_t(i)] = *at(i);
        auto px = [&](int i) { return line[size_t(std::clamp(i, 0, length - 1))]; };
        uint32_t sum[4] = {0, 0, 0, 0};
        for (int i = -radius; i <= radius; ++i) {
            const uint32_t c = px(i);
            for (int k = 0; k < 4; ++k) sum[k] += (c >> (8 * k)) & 0xff;
        }
        // The window slides instead of being summed anew, so the cost per pixel does not grow with
        // the radius. With radius 4, going from pixel 10 to 11 drops pixel 6 and adds pixel 15.
        // The unsigned difference may wrap, but the running sum still comes out right.
        for (int i = 0; i < length; ++i) {
            uint32_t out = 0;
            for (int k = 0; k < 4; ++k) out |= ((sum[k] + window / 2) / window) << (8 * k);
            *at(i) = out;
            const uint32_t gone = px(i - radius), come = px(i + radius + 1);
            for (int k = 0; k < 4; ++k) sum[k] += ((come >> (8 * k)) & 0xff) - ((gone >> (8 * k)) & 0xff);
        }
    }
}

}  // namespace

QImage CoverBackdrop::blurred(const QImage& cover, QSize size) {
    if (cover.isNull() || size.isEmpty()) return {};
    const QSize work(std::max(1, (size.width() + kWorkFactor - 1) / kWorkFactor),
                     std::max(1, (size.height() + kWorkFactor - 1) / kWorkFactor));
    const QSize enlarged(std::max(1, int(std::lround(work.width() * kScale))),
                         std::max(1, int(std::lround(work.height() * kScale))));
    // With a work size of 100 by 50 the cover fills at least 140 by 70, and the central 100 by 50
    // is cut out of it.
    const QImage filled = cover.scaled(enlarged, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QImage small = filled
                       .copy((filled.width() - work.width()) / 2, (filled.height() - work.height()) / 2, work.width(),
                             work.height())
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Three box passes each way approach a Gaussian; the radius is the blur's
    // at the working scale, split over the passes.
    const int radius = std::max(1, int(std::lround(kBlurRadius / kWorkFactor / 2.0)));
    // 60 / 8 / 2 is 3.75, so the radius is 4, and three passes reach 12 working pixels each way,
    // about 96 at full size.
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(small, radius, true);
        boxPass(small, radius, false);
    }
    return small.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

const QPixmap& CoverBackdrop::picture(const std::string& coverKey, const std::optional<QImage>& cover, QSize size,
                                      double dpr) {
    // Without a cover the key's name is empty whatever coverKey holds. The image itself is not
    // compared, so a new image needs a new coverKey.
    Key key{cover ? coverKey : std::string(), size, dpr, Theme::isDark()};
    if (key_ == key) return picture_;
    key_ = key;
    ++renders_;
    const QSize pixels(std::max(1, int(std::ceil(size.width() * dpr))), std::max(1, int(std::ceil(size.height() * dpr))));
    QPixmap out(pixels);
    out.setDevicePixelRatio(dpr);
    const QColor bg = Theme::bg();
    out.fill(bg);
    {
        QPainter p(&out);
        if (cover && !cover->isNull()) {
            // After the veil, an opaque cover keeps 0.45 * (1 - 0.55) of its strength, about a
            // fifth.
            p.setOpacity(kCoverOpacity);
            p.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), blurred(*cover, pixels));
            p.setOpacity(1);
        }
        QColor veil = bg;
        veil.setAlphaF(kVeilOpacity);
        p.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), veil);
    }
    picture_ = out;
    return picture_;
}

}  // namespace quavel
