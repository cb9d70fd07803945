#pragma once
// How one album tile looks: the cover with a drop shadow (deeper while the
// pointer is over it, with a round play button in its corner), the title,
// and a line with the artist, the editions badge (two editions or more) and
// the format badge of the album's best track. Grid delegates and tile
// widgets draw through this, so every tile looks the same. Main thread.

#include <QImage>
#include <QRect>
#include <QString>

#include <optional>

#include "Records/Album.h"

class QPainter;

namespace quavel {

namespace AlbumTilePainter {

inline constexpr int kSpacing = 7;
inline constexpr int kPlaySize = 38;
inline constexpr int kPlayInset = 10;

struct Look {
    const Album* album = nullptr;
    size_t editions = 1;
    bool hover = false;
    bool dark = true;  // the look of what the tile sits on (its widget's palette), not the application's
    std::optional<QImage> cover;  // square, at the cover's device pixels; none: the placeholder
};

// A cover's drop shadow: black at `opacity` behind a rounded square of
// `edge`, softened over `blur` pixels, with a margin of 2 × blur on every
// side. Made once per look and kept.
const QImage& shadow(int edge, double corner, int blur, double opacity);

// The tile's height for a width (the cover is as wide as the tile).
int height(int width);
// The cover's square in a tile drawn in `tile`.
QRect coverRect(const QRect& tile);
// The play button's square (shown while hovered).
QRect playRect(const QRect& tile);
// "%@ ED." for two editions or more, else empty.
QString editionsText(size_t editions);

void paint(QPainter& p, const QRect& tile, const Look& look);

}  // namespace AlbumTilePainter
}  // namespace quavel
