/*
 * Paints the page colour, a blurred cover layer and a veil, in that order. setTrack() drops the
 * old cover and asks the store for the new one; the answer arrives later and asks the host to
 * repaint. The blur itself waits for paint(), which rebuilds the layer when layerWidth_ differs
 * from the page's width, with -1 meaning there is no usable layer.
 */
#include "UI/Pages/PageBackdrop.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Library/ArtworkStore.h"
#include "UI/Kit/HomeStyle.h"

namespace quavel {

namespace {

// Blurring is done on an image this many times smaller than the area.
constexpr int kShrink = 8;

// One pass of a box blur of `r` pixels along rows (or columns), in place.
void boxPass(QImage& img, int r, bool rows) {
    // Keeps a running sum over 2r + 1 pixels, so the cost does not grow with r. With r = 1 and
    // values 10, 20, 30, 40, the first window is 10 + 10 + 20 = 40 and gives 13; adding 30 and
    // dropping 10 makes 60 and gives 20. The line is read from `copy`, because the image is
    // overwritten on the way.
    const int w = img.width(), h = img.height();
    const int lines = rows ? h : w, length = rows ? w : h;
    std::vector<uint32_t> copy(static_cast<size_t>(length));
    for (int line = 0; line < lines; ++line) {
        // Treats each pixel as a 32-bit QRgb, which is why blurred() converts to ARGB32 first.
        auto at = [&](int i) -> QRgb& {
            return rows ? reinterpret_cast<QRgb*>(img.scanLine(line))[i] : reinterpret_cast<QRgb*>(img.scanLine(i))[line];
        };
        for (int i = 0; i < length; ++i) copy[size_t(i)] = at(i);
        int sum[4] = {0, 0, 0, 0};
        auto add = [&](int i, int sign) {
            // Positions past either end repeat the edge pixel, so the borders do not darken. This
            // needs a length of at least 1.
            const QRgb c = copy[size_t(std::clamp(i, 0, length - 1))];
            sum[0] += sign * qRed(c);
            sum[1] += sign * qGreen(c);
            sum[2] += sign * qBlue(c);
            sum[3] += sign * qAlpha(c);
        };
        for (int i = -r; i <= r; ++i) add(i, 1);
        const int n = 2 * r + 1;
        for (int i = 0; i < length; ++i) {
            at(i) = qRgba(sum[0] / n, sum[1] / n, sum[2] / n, sum[3] / n);
            add(i + r + 1, 1);
            add(i - r, -1);
        }
    }
}

}  // namespace

// As a child of the host, the backdrop does not outlive the widget it repaints.
PageBackdrop::PageBackdrop(QWidget& host, Look look, ArtworkStore* store)
    : QObject(&host), host_(host), look_(look), store_(store ? *store : ArtworkStore::shared()) {}

// Album and path together identify the cover, so a track that differs only in other fields changes
// nothing and the finished layer is kept. Otherwise the old cover goes at once, before the new one
// has loaded.
void PageBackdrop::setTrack(std::optional<Track> track) {
    const std::string before = track_ ? track_->album + "\n" + track_->path : std::string();
    const std::string after = track ? track->album + "\n" + track->path : std::string();
    if (before == after && (track_.has_value() == track.has_value())) return;
    track_ = std::move(track);
    cover_.reset();
    layer_ = QImage();
    layerWidth_ = -1;
    // Marks requests still under way as stale. If track A was asked for as 1 and B as 2, a late
    // answer for A finds 1 against 2 and is dropped. Clearing the track raises the number as well.
    const uint64_t generation = ++generation_;
    if (!track_) {
        host_.update();
        return;
    }
    store_.imageAsync(*track_, kCoverSize, this, [this, generation](std::optional<QImage> image) {
        if (generation != generation_) return;
        cover_ = std::move(image);
        layerWidth_ = -1;
        host_.update();
    });
}

// For 1200 × 760 and radius 90 the work is done at 150 × 95 with r = lround(3.75) = 4. A square
// cover is scaled to 150 × 150 and loses 27 rows at the top and 28 below. The lower limit of 1
// keeps very small areas from giving an empty image.
QImage PageBackdrop::blurred(const QImage& cover, int width, int height, double radius) {
    const int w = std::max(1, width / kShrink), h = std::max(1, height / kShrink);
    // Crop to fill, as a cover laid out over the area and clipped to it.
    const QImage filled = cover.scaled(w, h, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QImage small = filled.copy((filled.width() - w) / 2, (filled.height() - h) / 2, w, h)
                       .convertToFormat(QImage::Format_ARGB32);
    // Three box passes come close to a Gaussian of the same reach.
    const int r = std::max(1, int(std::lround(radius / kShrink / 3)));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(small, r, true);
        boxPass(small, r, false);
    }
    return small;
}

void PageBackdrop::paint(QPainter& p, int width, int height) {
    p.fillRect(QRect(0, 0, width, height), HomeStyle::bg());
    const double H = look_.height;
    if (track_ && cover_ && !cover_->isNull()) {
        // Width is the only size compared, since the layer's height is fixed by look_; repaints at
        // the same width reuse the layer.
        if (layerWidth_ != width) {
            ++blurs_;
            const QImage small = blurred(*cover_, width, int(H), kBlurRadius);
            layer_ = QImage(width, int(H), QImage::Format_ARGB32_Premultiplied);
            layer_.fill(Qt::transparent);
            QPainter lp(&layer_);
            lp.setRenderHint(QPainter::SmoothPixmapTransform);
            lp.setOpacity(look_.coverOpacity);
            lp.drawImage(QRectF(0, 0, width, H), small);
            lp.setOpacity(1);
            // Fade downwards: keep the layer by the mask's alpha.
            QLinearGradient mask(0, 0, 0, H);
            mask.setColorAt(0, QColor(0, 0, 0, 255));
            mask.setColorAt(0.5, QColor(0, 0, 0, int(255 * look_.maskMiddle)));
            mask.setColorAt(1, QColor(0, 0, 0, 0));
            // DestinationIn multiplies what is already in the layer by the mask's alpha and
            // ignores the mask's colour. With the default look, half-way down the cover is left at
            // about 0.55 × 0.55 = 0.30.
            lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            lp.fillRect(QRectF(0, 0, width, H), mask);
            layerWidth_ = width;
        }
        p.drawImage(0, 0, layer_);
    }
    // With the default look the veil turns solid at 760 × 0.75 = 570. The gradient carries its
    // last colour on from there to the bottom, so the layer ends without a visible edge.
    QLinearGradient veil(width / 2.0, 0, width / 2.0, H * look_.veilEnd);
    QColor c = HomeStyle::bg();
    c.setAlphaF(look_.veilTop);
    veil.setColorAt(0, c);
    if (look_.veilHasMiddle) {
        c.setAlphaF(look_.veilMiddle);
        veil.setColorAt(0.5, c);
    }
    veil.setColorAt(1, HomeStyle::bg());
    p.fillRect(QRectF(0, 0, width, H), veil);
}

}  // namespace quavel
