/*
 * Draws a whole album tile from a Look and holds the geometry that widgets and delegates need for
 * sizes and hit tests. paint() works from the back to the front and from the top down: shadow,
 * cover or placeholder, play button, title, then the info line, which is filled from the right.
 * The measures all derive from the tile's width, because the cover is a square that wide. The one
 * state kept between calls is the cache of shadow images.
 */
#include "UI/Pages/AlbumTilePainter.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <map>
#include <tuple>

#include "Records/Loc.h"
#include "UI/Kit/FormatBadge.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"

namespace quavel::AlbumTilePainter {
namespace {

// Shared by the shadow, the cover's clip and the placeholder, whose outlines must coincide or the
// shadow shows at the corners.
constexpr double kCorner = 6;
constexpr int kTitleHeight = 18;
constexpr int kInfoHeight = 18;

QFont titleFont() { return Fonts::text(13, QFont::DemiBold); }
QFont infoFont() { return Fonts::text(12); }
QFont editionsFont() { return Fonts::mono(9, QFont::Bold); }
// The editions badge's text: the page kit's copper on dark, a burnt copper on
// light, where the bright one reads too faintly on its pale fill.
constexpr ThemeColor kEditionsInk{rgb8(168, 72, 10), rgb8(255, 138, 61)};

// Stands in for a missing cover: a rounded gradient with a disc symbol a third as wide, 56 on a
// cover of 168.
void drawPlaceholder(QPainter& p, const QRect& r, bool dark) {
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, Theme::dyn(ThemePalette::panelHi, dark));
    g.setColorAt(1, Theme::dyn(ThemePalette::panel, dark));
    QPainterPath path;
    path.addRoundedRect(QRectF(r), kCorner, kCorner);
    p.fillPath(path, g);
    const int s = r.width() / 3;
    p.drawPixmap(QRect(r.center().x() - s / 2, r.center().y() - s / 2, s, s),
                 Symbols::pixmap("opticaldisc", s, Theme::dyn(ThemePalette::muted, dark),
                                 p.device()->devicePixelRatioF()));
}

}  // namespace

// The reference points into the cache. It survives later insertions, but not a call that empties
// the cache, so use it at once and don't keep it.
const QImage& shadow(int edge, double corner, int blur, double opacity) {
    // Looked up on every paint of a moving window: a key that formats no text.
    static std::map<std::tuple<int, double, int, double>, QImage> cache;
    const auto key = std::make_tuple(edge, corner, blur, opacity);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    // The margin leaves the blur room to fade out: an edge of 168 with a blur of 4 makes an image
    // of 184.
    const int margin = blur * 2;
    QImage sharp(edge + 2 * margin, edge + 2 * margin, QImage::Format_ARGB32_Premultiplied);
    sharp.fill(Qt::transparent);
    {
        QPainter p(&sharp);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, int(255 * opacity)));
        p.drawRoundedRect(QRectF(margin, margin, edge, edge), corner, corner);
    }
    // Scaled down and up again: the rounded square's edge turns soft.
    const int factor = std::max(2, blur);
    // Smooth scaling averages neighbouring pixels, so a larger factor gives a softer edge: 184
    // shrinks to 46 at a blur of 4. The lower bounds keep a tiny blur or edge from giving a factor
    // or a size of zero.
    const QImage small = sharp.scaled(std::max(1, sharp.width() / factor), std::max(1, sharp.height() / factor),
                                      Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Each new width adds entries while a window is being resized, so the cache is emptied once it
    // holds more than 64.
    if (cache.size() > 64) cache.clear();
    return cache.emplace(key, small.scaled(sharp.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)).first->second;
}

// Everything below the cover is constant, 7 + 18 + 7 + 18 = 50, so a width of 168 gives 218. It
// must match the rectangles that paint() lays out.
int height(int width) { return width + kSpacing + kTitleHeight + kSpacing + kInfoHeight; }

QRect coverRect(const QRect& tile) { return QRect(tile.topLeft(), QSize(tile.width(), tile.width())); }

QRect playRect(const QRect& tile) {
    const QRect c = coverRect(tile);
    // QRect::right() is the last pixel inside, hence the + 1. On a cover of 168 at the origin the
    // button starts at 168 - 10 - 38 = 120 in both directions.
    return QRect(c.right() + 1 - kPlayInset - kPlaySize, c.bottom() + 1 - kPlayInset - kPlaySize, kPlaySize, kPlaySize);
}

QString editionsText(size_t editions) {
    if (editions <= 1) return {};
    return QString::fromStdString(Loc::translate("%@ ED.", {std::to_string(editions)}));
}

void paint(QPainter& p, const QRect& tile, const Look& look) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect cover = coverRect(tile);

    const QImage& sh = shadow(cover.width(), kCorner, look.hover ? 10 : 4, 0.35);
    // Half the surplus is the shadow's margin, so the image lies centred on the cover before it is
    // moved down: by 2 at rest, by 6 under the pointer.
    const int margin = (sh.width() - cover.width()) / 2;
    p.drawImage(cover.topLeft() - QPoint(margin, margin) + QPoint(0, look.hover ? 6 : 2), sh);

    if (look.cover) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(cover), kCorner, kCorner);
        p.setClipPath(clip);
        p.drawImage(cover, *look.cover);
        // Without this the title and info line, which lie below the cover, would be clipped away.
        p.setClipping(false);
    } else {
        drawPlaceholder(p, cover, look.dark);
    }

    if (look.hover) {
        const QRect play = playRect(tile);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::dyn(ThemePalette::accent, look.dark));
        p.drawEllipse(play);
        const int s = 17;
        // center() rounds down on an even size. With the button at 120 to 157 the centre is 138
        // and the symbol starts at 131, leaving 11 pixels on its left and 10 on its right.
        p.drawPixmap(QRect(play.center().x() - s / 2 + 1, play.center().y() - s / 2 + 1, s, s),
                     Symbols::pixmap("play.fill", s, Theme::dyn(ThemePalette::bg, look.dark),
                                     p.device()->devicePixelRatioF()));
    }

    // The caller must have set look.album; it has no fallback as the cover does.
    const Album& album = *look.album;
    const int w = tile.width();
    QRect titleRect(tile.left(), cover.bottom() + 1 + kSpacing, w, kTitleHeight);
    p.setFont(titleFont());
    p.setPen(Theme::dyn(ThemePalette::text, look.dark));
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(titleFont()).elidedText(QString::fromStdString(album.title()), Qt::ElideRight, w));

    // The info line: badges from the right, the artist in what is left.
    QRect info(tile.left(), titleRect.bottom() + 1 + kSpacing, w, kInfoHeight);
    // The exclusive right edge of the free space; each badge moves it left by its width and a gap
    // of 6. From 168, a format badge of 40 leaves 122 and an editions badge of 36 then leaves 80
    // for the artist.
    int right = info.right() + 1;
    if (const auto best = album.best()) {
        const QString label = QString::fromStdString(best->formatLabel());
        const QSize s = FormatBadge::sizeFor(label);
        right -= s.width();
        FormatBadge::paint(p, QRectF(right, info.center().y() - s.height() / 2.0, s.width(), s.height()), label,
                           Theme::dyn(formatColor(*best), look.dark));
        right -= 6;
    }
    if (const QString ed = editionsText(look.editions); !ed.isEmpty()) {
        const QFontMetrics fm(editionsFont());
        const int bw = fm.horizontalAdvance(ed) + 10, bh = fm.height() + 4;
        right -= bw;
        const QRectF box(right, info.center().y() - bh / 2.0, bw, bh);
        QColor fill = HomeStyle::copper();
        fill.setAlphaF(0.14f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, 4, 4);
        p.setFont(editionsFont());
        p.setPen(Theme::dyn(kEditionsInk, look.dark));
        p.drawText(box, Qt::AlignCenter, ed);
        right -= 6;
    }
    p.setFont(infoFont());
    p.setPen(Theme::dyn(ThemePalette::muted, look.dark));
    // On a narrow tile the badges can pass the left edge; the artist then gets no width instead of
    // a negative one.
    const int artistWidth = std::max(0, right - info.left());
    p.drawText(QRect(info.left(), info.top(), artistWidth, info.height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(infoFont()).elidedText(QString::fromStdString(album.artist()), Qt::ElideRight,
                                                   artistWidth));
    p.restore();
}

}  // namespace quavel::AlbumTilePainter
