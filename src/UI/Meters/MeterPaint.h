#pragma once
// Drawing shared by the meter faces: fitting an aspect ratio into a space,
// the dark shadowed bezel the instruments sit in, and a blurred glow layer.

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <unordered_map>
#include <memory>
#include <utility>
#include <vector>

class QPainter;

namespace quavel::MeterPaint {

// The largest rectangle of width : height = aspect centred in `space`.
QRectF fit(const QRectF& space, double aspect);

// How far outside its rectangle the bezel's shadow reaches.
constexpr double kShadowReach = 16;

// Radius 10, grey 0.16 → 0.07 from top to bottom, a soft black shadow below.
void bezel(QPainter& p, const QRectF& rect);

// Fills `path` in `color` blurred by `radius` (a soft glow), composited over p.
void glow(QPainter& p, const QPainterPath& path, const QColor& color, double radius);

// The coverage of a path, rasterized once for glows of it up to `radius`.
// Given `within`, only the part of the glows over it is made (as the whole
// glow's pixels there), for a glow mostly hidden or clipped.
class Mask {
public:
    // `frame`, when given, holds the path: the picture is laid on it rather
    // than on the path's bounds (as ColumnMask's is).
    Mask(const QPainterPath& path, double radius, const QRectF& within = QRectF(), const QRectF& frame = QRectF());
    // The glow of the path as glow() draws it; radius at most the mask's.
    void glow(QPainter& p, const QColor& color, double radius) const;
    // Its picture and the area it covers (logical units); null when empty.
    QImage blurred(const QColor& color, double radius, QRectF& area) const;

private:
    QImage coverage_;
    QRectF area_;
    int pad_ = 0;
};

// The same glow for a path of rectangles in columns, where the rectangles of
// a column share its left and right edges and no two share a pixel (a bar
// analyser's lit segments): a box blur is linear and separable, so each
// column's glow is its blurred horizontal profile times its blurred vertical
// one, and the picture the sum of the columns' glows, with no blur of the
// whole picture per frame. Mask's passes round down where these keep the
// fractions; the difference is taken off on average, and the picture lies
// within a level or two of Mask's, on the same pixels.
class ColumnMask {
public:
    struct Column {
        double left = 0, right = 0;
        std::vector<std::pair<double, double>> rows;  // top, bottom
        bool operator==(const Column&) const = default;
    };
    // A profile along one axis: its values from pixel `first` on.
    struct Profile {
        int first = 0;
        std::vector<float> values;
    };

private:
    struct Glow {
        int column = 0;
        std::shared_ptr<const Profile> across, down;
    };

public:
    // Blurred profiles of earlier frames: a view keeps one and passes it on
    // each frame, and a column lit as before costs no blur.
    struct Kept {
        struct Hash {
            size_t operator()(const std::vector<qint64>& key) const;
        };
        std::unordered_map<std::vector<qint64>, std::shared_ptr<const Profile>, Hash> profiles;
        // The last glow made in a shade, whole, and the columns' glows that
        // made it: the next frame computes anew only where they changed.
        struct Shown {
            QImage picture;
            std::vector<Glow> glows;
            // The columns that made them, where the picture lay and its
            // inset: a column as it was takes its glow again, looked up in
            // no table.
            std::vector<Column> columns;
            QPointF origin;
            int inset = -1;
        };
        std::map<const std::vector<QRgb>*, Shown> shown;  // by shade: a view may lay several glows
        std::vector<qint64> key;  // reused from column to column: a frame allocates no key to look one up
        std::map<std::pair<QRgb, int>, std::vector<QRgb>> shades;  // by colour and box: shades()
        qint64 made = 0;  // pixels of glow computed, over every frame (for tests)
        qint64 looked = 0;  // profiles looked up, over every frame (for tests)
    };
    // `frame`, when given, holds every rectangle a column may ever have (a
    // view's whole grid): the glow's picture is laid on it, so that its
    // pixels stay put from frame to frame whatever is lit, and a column that
    // changes leaves the others' glow as it was. Without it the picture is
    // laid on the rectangles given.
    ColumnMask(std::vector<Column> columns, double radius, Kept* kept = nullptr, const QRectF& frame = {});
    // As Mask's; only the part under `within` (the painter's units) when given.
    void glow(QPainter& p, const QColor& color, double radius, const QRegion& within = {}) const;
    QImage blurred(const QColor& color, double radius, QRectF& area) const;

private:
    struct Prepared {
        QRectF area;
        QSize size;
        int r = 1;
        std::vector<Glow> glows;
    };
    // The box a glow of `radius` is blurred with, and how far inside the
    // padded area its picture starts.
    static int boxOf(double radius) { return std::max(1, int(std::lround(radius / 2))); }
    int insetFor(double radius) const { return pad_ - (int(std::ceil(radius * 2)) + 1); }
    // Each column's glow, as `last` made it where the column is as it was.
    bool prepare(double radius, Prepared& out, Kept::Shown* last = nullptr) const;
    // A premultiplied colour at each glow level (in quarters) a box of `r` leaves, kept.
    static const std::vector<QRgb>& shades(QRgb premultiplied, int r, Kept& kept);
    // The picture's `pixels`, tinted with `shades`, into the same pixels of `into`.
    static void render(const Prepared& prepared, const std::vector<QRgb>& shades, const QRect& pixels, QImage& into);
    // Brings `shown` to the picture of `prepared`, computing anew only the
    // pixels where a glow changed (all of it when the picture's size
    // changed); the number of pixels computed.
    static qint64 update(const Prepared& prepared, const std::vector<QRgb>& shades, Kept::Shown& shown);

    std::vector<Column> columns_;
    Kept* kept_;
    QRectF area_;
    int pad_ = 0;
};

// Pulls every pixel's colour (premultiplied) towards its luminance: 1 keeps it, 0 is grey.
void saturate(QImage& image, double amount);
// The same for one colour.
QColor saturated(const QColor& color, double amount);

// Fills `path` with a drop shadow (black at `alpha`, blur `radius`, offset).
void shadowedFill(QPainter& p, const QPainterPath& path, const QColor& fill, double alpha, double radius,
                  QPointF offset);

}  // namespace quavel::MeterPaint
