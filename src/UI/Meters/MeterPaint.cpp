#include "UI/Meters/MeterPaint.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <limits>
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

using Profile = ColumnMask::Profile;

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

// Fixed point at 1/256 of a pixel, as Qt's rasterizer holds edges.
qint64 fixed(double v) { return qint64(std::lround(v * 256)); }

// How much of pixel `pixel` the span a0 … a1 (fixed point) covers, 0 … 256.
qint64 overlap(qint64 a0, qint64 a1, int pixel) {
    return std::max<qint64>(0, std::min<qint64>(a1, qint64(pixel + 1) * 256) - std::max<qint64>(a0, qint64(pixel) * 256));
}

// Adds the coverage of `r` (pixel units) to an 8-bit plane, with edges held
// to 1/256 of a pixel as Qt's rasterizer holds them.
void cover(QImage& plane, const QRectF& r) {
    const qint64 x0 = fixed(r.left()), x1 = fixed(r.right()), y0 = fixed(r.top()), y1 = fixed(r.bottom());
    const int w = plane.width(), h = plane.height();
    const int px0 = std::max(0, int(x0 >> 8)), px1 = std::min(w - 1, int((x1 - 1) >> 8));
    const int py0 = std::max(0, int(y0 >> 8)), py1 = std::min(h - 1, int((y1 - 1) >> 8));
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

// A colour as Qt premultiplies it.
QRgb premultipliedOf(const QColor& color) {
    QImage fill(1, 1, QImage::Format_ARGB32_Premultiplied);
    fill.fill(color);
    return reinterpret_cast<const QRgb*>(fill.constScanLine(0))[0];
}

// The colour scaled by a blurred coverage, as Qt's DestinationIn would.
QImage tinted(const QImage& mask, const QColor& color) {
    QImage out(mask.size(), QImage::Format_ARGB32_Premultiplied);
    const QRgb premultiplied = premultipliedOf(color);
    QRgb shade[256];
    for (uint a = 0; a < 256; ++a) shade[a] = byteMul(premultiplied, a);
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* a = mask.constScanLine(y);
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < mask.width(); ++x) line[x] = shade[a[x]];
    }
    return out;
}

// The pixels first … last (clipped to 0 … n − 1) the span a0 … a1 (fixed point) touches.
std::pair<int, int> touched(qint64 a0, qint64 a1, int n) {
    return {std::max(0, int(a0 >> 8)), std::min(n - 1, int((a1 - 1) >> 8))};
}

// Three box passes of radius r over a profile, as blurred() makes along
// each axis but keeping the fractions; the profile grows by 3r each side
// (held to 0 … n − 1, where blurred() counts what lies beyond as 0).
Profile boxBlurred(const Profile& in, int r, int n) {
    Profile out;
    out.first = std::max(0, in.first - 3 * r);
    const int last = std::min(n - 1, in.first + int(in.values.size()) - 1 + 3 * r);
    if (last < out.first) return out;
    const int length = last - out.first + 1;
    std::vector<double> a(size_t(length), 0.0), b(size_t(length), 0.0);
    for (size_t i = 0; i < in.values.size(); ++i) {
        const int at = in.first + int(i) - out.first;
        if (at >= 0 && at < length) a[size_t(at)] = in.values[i];
    }
    const double scale = 1.0 / (2 * r + 1);
    for (int pass = 0; pass < 3; ++pass) {
        double sum = 0;
        for (int i = 0; i < std::min(r, length); ++i) sum += a[size_t(i)];
        for (int i = 0; i < length; ++i) {
            if (i + r < length) sum += a[size_t(i + r)];
            if (i - r - 1 >= 0) sum -= a[size_t(i - r - 1)];
            b[size_t(i)] = sum * scale;
        }
        std::swap(a, b);
    }
    out.values.assign(a.begin(), a.end());
    return out;
}

// What Mask's six passes of radius r lose on average, rounding down, at a
// blurred level v (0 … 255), as measured on the analysers' glows: little on
// faint edges, most where the level climbs, nothing where it is flat at full.
double roundingLoss(double v, int r) {
    struct Knot {
        double level, loss;
    };
    static constexpr Knot narrow[] = {{0, 0},      {1, 0.83},   {10, 0.85}, {16, 1.2},  {32, 1.3},   {64, 1.65},
                                      {112, 1.6},  {144, 1.25}, {208, 1.0}, {240, 0.77}, {250, 0.3}, {255, 0}};
    static constexpr Knot wide[] = {{0, 0},    {1, 0.85},   {4, 1.05},   {8, 1.3},  {16, 1.6},
                                    {32, 1.9}, {64, 2.15},  {254, 2.2},  {255, 0}};
    auto along = [v](const auto& knots) {
        for (size_t i = 1; i < std::size(knots); ++i)
            if (v <= knots[i].level) {
                const Knot a = knots[i - 1], b = knots[i];
                return a.loss + (b.loss - a.loss) * (v - a.level) / (b.level - a.level);
            }
        return 0.0;
    };
    if (r <= 1) return along(narrow);
    // Wider boxes were measured at r = 3; a pass loses about r/(2r + 1).
    return along(wide) * (double(r) / (2 * r + 1)) / (3.0 / 7.0);
}

}  // namespace

Mask::Mask(const QPainterPath& path, double radius, const QRectF& within, const QRectF& frame) {
    if (path.isEmpty()) return;
    pad_ = int(std::ceil(radius * 2)) + 1;
    area_ = (frame.isValid() ? frame : path.boundingRect()).adjusted(-pad_, -pad_, pad_, pad_);
    if (within.isValid()) {
        // Whole pixels of the full mask, reaching a pad beyond `within`: the
        // blur's three passes carry nothing further than 3r ≤ pad, so the
        // pixels over `within` are the full mask's.
        const QRectF reach = within.adjusted(-pad_, -pad_, pad_, pad_);
        const double x0 = std::max(0.0, std::floor(reach.left() - area_.left()));
        const double y0 = std::max(0.0, std::floor(reach.top() - area_.top()));
        const double x1 = std::min(area_.width(), std::ceil(reach.right() - area_.left()));
        const double y1 = std::min(area_.height(), std::ceil(reach.bottom() - area_.top()));
        if (x1 <= x0 || y1 <= y0) return;
        area_ = QRectF(area_.left() + x0, area_.top() + y0, x1 - x0, y1 - y0);
    }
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
    return tinted(mask, color);
}

void Mask::glow(QPainter& p, const QColor& color, double radius) const {
    QRectF area;
    const QImage image = blurred(color, radius, area);
    if (!image.isNull()) p.drawImage(area.topLeft(), image);
}

size_t ColumnMask::Kept::Hash::operator()(const std::vector<qint64>& key) const {
    size_t h = key.size();
    for (qint64 v : key) h = (h ^ size_t(v)) * 0x100000001b3ULL;
    return h;
}

ColumnMask::ColumnMask(std::vector<Column> columns, double radius, Kept* kept, const QRectF& frame)
    : columns_(std::move(columns)), kept_(kept) {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool any = false;
    for (const Column& c : columns_)
        for (const auto& [t, b] : c.rows) {
            left = any ? std::min(left, c.left) : c.left;
            right = any ? std::max(right, c.right) : c.right;
            top = any ? std::min(top, t) : t;
            bottom = any ? std::max(bottom, b) : b;
            any = true;
        }
    if (!any) return;
    pad_ = int(std::ceil(radius * 2)) + 1;
    const QRectF lit = frame.isValid() ? frame : QRectF(QPointF(left, top), QPointF(right, bottom));
    area_ = lit.adjusted(-pad_, -pad_, pad_, pad_);
}

namespace {

// The glow levels (quarter levels of the blurred coverage) as Mask's
// passes leave them: each of its six passes rounds down, which loses up to
// 2r/(2r + 1) of a level where the values vary and less where they are
// faint or flat; the loss by level, measured on analyser frames, is taken off.
constexpr int kSteps = 4;
const std::vector<uchar>& roundedDown(int r) {
    static std::map<int, std::vector<uchar>> tables;
    auto& table = tables[r];
    if (table.empty()) {
        table.resize(size_t(255 * kSteps + 1));
        for (size_t i = 0; i < table.size(); ++i) {
            const double v = double(i) / kSteps;
            table[i] = uchar(std::clamp(std::lround(v - roundingLoss(v, r)), 0L, 255L));
        }
    }
    return table;
}

}  // namespace

bool ColumnMask::prepare(double radius, Prepared& out, Kept::Shown* last) const {
    const int inset = insetFor(radius);
    const QSize whole(int(std::ceil(area_.width())), int(std::ceil(area_.height())));
    if (area_.isNull() || whole.isEmpty() || inset < 0) return false;
    out.area = area_.adjusted(inset, inset, -inset, -inset);
    const QSize size(int(std::ceil(out.area.width())), int(std::ceil(out.area.height())));
    if (size.isEmpty()) return false;
    out.size = size;
    out.r = boxOf(radius);
    // Mask's coverage of a pixel is its share across times its share down,
    // in 1/256ths, held to 255.
    constexpr double kAcross = 1.0 / 256.0, kDown = 255.0 / 256.0;
    std::vector<Glow>& glows = out.glows;
    glows.clear();
    glows.reserve(columns_.size());
    Kept scratch;
    Kept& kept = kept_ ? *kept_ : scratch;
    // A view's columns come and go; what it has not lit for long is let go.
    if (kept.profiles.size() > 4096) kept.profiles.clear();
    // A profile is known by what makes it: the axis, the box, where the
    // picture starts and the spans (1/256 of a pixel) it covers. The pad
    // keeps every glow clear of the picture's edges, so where it ends does
    // not count.
    constexpr int kUnbounded = std::numeric_limits<int>::max() / 2;
    std::vector<qint64>& key = kept.key;
    auto blurred = [&](auto make) {
        ++kept.looked;
        if (const auto it = kept.profiles.find(key); it != kept.profiles.end()) return it->second;
        auto made = std::make_shared<const Profile>(boxBlurred(make(), out.r, kUnbounded));
        kept.profiles.emplace(key, made);
        return made;
    };
    const bool again = last && last->origin == area_.topLeft() && last->inset == inset;
    auto lastGlow = again ? last->glows.cbegin() : std::vector<Glow>::const_iterator();
    for (const Column& c : columns_) {
        if (c.rows.empty()) continue;
        const int index = int(&c - columns_.data());
        if (again && size_t(index) < last->columns.size() && last->columns[size_t(index)] == c) {
            // As the last frame had it: its glow, if it had one.
            while (lastGlow != last->glows.cend() && lastGlow->column < index) ++lastGlow;
            if (lastGlow != last->glows.cend() && lastGlow->column == index) glows.push_back(*lastGlow);
            continue;
        }
        const QRectF first = QRectF(QPointF(c.left, c.rows.front().first), QPointF(c.right, c.rows.front().second))
                                 .normalized()
                                 .translated(-area_.topLeft());
        const qint64 x0 = fixed(first.left()), x1 = fixed(first.right());
        Glow glow;
        glow.column = index;
        key.assign({0, out.r, inset, x0, x1});
        glow.across = blurred([&] {
            Profile across;
            const auto [px0, px1] = touched(x0, x1, kUnbounded);
            across.first = px0 - inset;
            for (int x = px0; x <= px1; ++x) across.values.push_back(float(double(overlap(x0, x1, x)) * kAcross));
            return across;
        });
        key.assign({1, out.r, inset});
        for (const auto& [t, b] : c.rows) {
            const QRectF rect = QRectF(QPointF(c.left, t), QPointF(c.right, b)).normalized().translated(-area_.topLeft());
            key.push_back(fixed(rect.top()));
            key.push_back(fixed(rect.bottom()));
        }
        glow.down = blurred([&] {
            const std::vector<qint64>& downKey = key;
            Profile down;
            int top = kUnbounded, bottom = -1;
            for (size_t i = 3; i + 1 < downKey.size(); i += 2) {
                const auto [py0, py1] = touched(downKey[i], downKey[i + 1], kUnbounded);
                top = std::min(top, py0);
                bottom = std::max(bottom, py1);
            }
            if (bottom < top) return down;
            down.first = top - inset;
            down.values.assign(size_t(bottom - top + 1), 0.0f);
            for (size_t i = 3; i + 1 < downKey.size(); i += 2) {
                const auto [py0, py1] = touched(downKey[i], downKey[i + 1], kUnbounded);
                for (int y = py0; y <= py1; ++y)
                    down.values[size_t(y - top)] += float(double(overlap(downKey[i], downKey[i + 1], y)) * kDown);
            }
            return down;
        });
        if (!glow.across->values.empty() && !glow.down->values.empty()) glows.push_back(std::move(glow));
    }
    return true;
}

const std::vector<QRgb>& ColumnMask::shades(QRgb premultiplied, int r, Kept& kept) {
    std::vector<QRgb>& shade = kept.shades[{premultiplied, r}];
    if (shade.empty()) {
        const std::vector<uchar>& level = roundedDown(r);
        shade.resize(level.size());
        for (size_t i = 0; i < level.size(); ++i) shade[i] = byteMul(premultiplied, level[i]);
    }
    return shade;
}

[[gnu::optimize("O3")]] void ColumnMask::render(const Prepared& prepared, const std::vector<QRgb>& shade,
                                                 const QRect& pixels, QImage& into) {
    const std::vector<Glow>& glows = prepared.glows;
    std::vector<const Glow*> crossing;
    for (const Glow& g : glows) {
        const int first = g.across->first, last = first + int(g.across->values.size()) - 1;
        if (last >= pixels.left() && first <= pixels.right()) crossing.push_back(&g);
    }
    // A row at a time: the columns' glows crossing it summed, then tinted.
    const int width = pixels.width();
    std::vector<float> row(static_cast<size_t>(width));
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        std::fill(row.begin(), row.end(), 0.0f);
        for (const Glow* g : crossing) {
            const Profile &down = *g->down, &across = *g->across;
            const int j = y - down.first;
            if (j < 0 || j >= int(down.values.size())) continue;
            const float weight = down.values[size_t(j)];
            const int from = std::max(across.first, pixels.left());
            const int to = std::min(across.first + int(across.values.size()), pixels.left() + width);
            float* __restrict sum = row.data() + (from - pixels.left());
            const float* __restrict values = across.values.data() + (from - across.first);
            for (int i = 0; i < to - from; ++i) sum[i] += weight * values[i];
        }
        auto* line = reinterpret_cast<QRgb*>(into.scanLine(y)) + pixels.left();
        for (int x = 0; x < width; ++x)
            line[x] = shade[size_t(std::clamp(row[size_t(x)], 0.0f, 255.0f) * kSteps + 0.5f)];
    }
}

namespace {

// The rows where two profiles differ (0 outside each), first and last; last < first when none does.
std::pair<int, int> rowsThatDiffer(const Profile& a, const Profile& b) {
    auto at = [](const Profile& p, int y) {
        const int j = y - p.first;
        return j >= 0 && j < int(p.values.size()) ? p.values[size_t(j)] : 0.0f;
    };
    int first = std::min(a.first, b.first);
    int last = std::max(a.first + int(a.values.size()), b.first + int(b.values.size())) - 1;
    while (first <= last && at(a, first) == at(b, first)) ++first;
    while (last >= first && at(a, last) == at(b, last)) --last;
    return {first, last};
}

}  // namespace

qint64 ColumnMask::update(const Prepared& prepared, const std::vector<QRgb>& shade, Kept::Shown& shown) {
    const QRect all(QPoint(0, 0), prepared.size);
    QRegion stale;
    if (shown.picture.size() != prepared.size || shown.picture.format() != QImage::Format_ARGB32_Premultiplied) {
        shown.picture = QImage(prepared.size, QImage::Format_ARGB32_Premultiplied);
        stale = all;
    } else {
        // A pixel holds the sum of the glows crossing it, in column order:
        // where the same glows cross with the same weights, it is as it was.
        auto across = [](const Glow& g, int first, int last) {
            return QRect(g.across->first, first, int(g.across->values.size()), last - first + 1);
        };
        auto whole = [&](const Glow& g) {
            return across(g, g.down->first, g.down->first + int(g.down->values.size()) - 1);
        };
        const std::vector<Glow>&was = shown.glows, &is = prepared.glows;
        size_t i = 0, j = 0;
        while (i < was.size() || j < is.size()) {
            if (j == is.size() || (i < was.size() && was[i].column < is[j].column)) {
                stale += whole(was[i++]);
            } else if (i == was.size() || is[j].column < was[i].column) {
                stale += whole(is[j++]);
            } else {
                if (was[i].across != is[j].across) {
                    stale += whole(was[i]);
                    stale += whole(is[j]);
                } else if (was[i].down != is[j].down) {
                    // A column lit higher or lower changes only the rows its glow reaches around the change.
                    const auto [first, last] = rowsThatDiffer(*was[i].down, *is[j].down);
                    if (first <= last) stale += across(is[j], first, last);
                }
                ++i;
                ++j;
            }
        }
        stale &= all;
    }
    qint64 made = 0;
    for (const QRect& pixels : stale) {
        render(prepared, shade, pixels, shown.picture);
        made += qint64(pixels.width()) * pixels.height();
    }
    shown.glows = prepared.glows;
    return made;
}

QImage ColumnMask::blurred(const QColor& color, double radius, QRectF& area) const {
    Prepared prepared;
    if (!prepare(radius, prepared)) return {};
    area = prepared.area;
    Kept scratch;
    Kept::Shown shown;
    update(prepared, shades(premultipliedOf(color), prepared.r, kept_ ? *kept_ : scratch), shown);
    return shown.picture;
}

void ColumnMask::glow(QPainter& p, const QColor& color, double radius, const QRegion& within) const {
    Kept scratch;
    Kept& kept = kept_ ? *kept_ : scratch;
    const std::vector<QRgb>& shade = shades(premultipliedOf(color), boxOf(radius), kept);
    Kept::Shown& shown = kept.shown[&shade];
    Prepared prepared;
    if (!prepare(radius, prepared, &shown)) return;
    const QRect all(QPoint(0, 0), prepared.size);
    kept.made += update(prepared, shade, shown);
    shown.columns = columns_;
    shown.origin = area_.topLeft();
    shown.inset = insetFor(radius);
    auto draw = [&](const QRect& pixels) {
        if (pixels.isEmpty()) return;
        p.drawImage(prepared.area.topLeft() + QPointF(pixels.topLeft()), shown.picture, QRectF(pixels));
    };
    if (within.isEmpty()) {
        draw(all);
        return;
    }
    // The picture's pixels under each part of `within`, with a pixel to
    // spare where a scaled painter lands between them; each drawn once,
    // where parts that meet would lay the glow twice.
    QRegion pixels;
    for (const QRect& r : within) {
        const QRectF local = QRectF(r).translated(-prepared.area.topLeft());
        pixels += QRect(QPoint(int(std::floor(local.left())) - 1, int(std::floor(local.top())) - 1),
                        QPoint(int(std::ceil(local.right())) + 1, int(std::ceil(local.bottom())) + 1)) &
                  all;
    }
    for (const QRect& r : pixels) draw(r);
}

void glow(QPainter& p, const QPainterPath& path, const QColor& color, double radius) {
    Mask(path, radius).glow(p, color, radius);
}

void saturate(QImage& image, double amount) {
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = line[x];
            const double r = qRed(c), g = qGreen(c), b = qBlue(c);
            const double l = 0.2126 * r + 0.7152 * g + 0.0722 * b;
            auto mix = [&](double v) { return std::clamp(int(std::lround(l + (v - l) * amount)), 0, qAlpha(c)); };
            line[x] = qRgba(mix(r), mix(g), mix(b), qAlpha(c));
        }
    }
}

QColor saturated(const QColor& color, double amount) {
    if (amount >= 1) return color;
    const double r = color.redF(), g = color.greenF(), b = color.blueF();
    const double l = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    auto mix = [&](double v) { return float(std::clamp(l + (v - l) * amount, 0.0, 1.0)); };
    return QColor::fromRgbF(mix(r), mix(g), mix(b), color.alphaF());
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
