#pragma once
// The desktop widget's cassette: a dark shell with a cream paper label
// carrying the artist, album and title, two tape reels seen through the
// label's window, screws and a resize-grip mark. A pure drawing of its
// inputs in a 1004 × 638 design space, scaled to the width it is given.

#include <QFont>
#include <QRectF>
#include <QString>

#include <memory>

#include "UI/Meters/MeterLayer.h"

class QPainter;

namespace quavel::CassetteFace {

constexpr double kDesignWidth = 1004;
constexpr double kDesignHeight = 638;
constexpr double kHeightPerWidth = kDesignHeight / kDesignWidth;

struct Face {
    QString artist;  // drawn in upper case
    QString title;
    QString album;   // omitted when empty
    double leftAngle = 0;     // degrees
    double rightAngle = 0;    // degrees
    double leftFraction = 1;  // 0 … 1
};

// Tape pack radius in design units for a share f of the tape: 62 … 158.
double packRadius(double f);

// The three label fonts at a pixel size: the condensed heavy artist line,
// the medium album line and the handwritten title.
QFont artistFont(double size);
QFont albumFont(double size);
QFont titleFont(double size);

// Lowers `size` a point at a time while above 8 and `text` is wider than
// `width` on one line in `font` at that size.
double fittedSize(const QString& text, QFont font, double size, double width);

// Draws the cassette fitted into `bounds`: the back (shell, window backing),
// the reels, then the front (bridge, label and texts, screws, gloss). Back
// and front change only with the size and the texts, so a view may keep them.
void paint(QPainter& p, const QRectF& bounds, const Face& face);
void paintBack(QPainter& p, const QRectF& bounds);
void paintReels(QPainter& p, const QRectF& bounds, const Face& face);
void paintFront(QPainter& p, const QRectF& bounds, const Face& face);

// The part of `bounds` the reels draw into: all a frame changes while the
// texts and the size stay.
QRectF reelArea(const QRectF& bounds);

// Whether the reels fitted into `bounds` at `dpr` device pixels a unit look
// different in `now` than in `shown`: a hub turned or a pack's edge moved by
// a device pixel.
bool differs(const Face& shown, const Face& now, const QRectF& bounds, double dpr);

// Paints as paint() does, keeping the back, the front with its texts, the
// packs' tape texture, their shadows (laid at device size) and each hub by
// rotation step as pictures, so that a frame draws the reels only, blurs
// nothing and scales or turns no picture. On the pixel grid (here as in
// paint()) a hub is drawn at the nearest of its steps, a quarter of a device
// pixel apart along its rim or a degree at most. At a `saturation` below 1 every colour
// is pulled towards its luminance (MeterPaint::saturate), the pictures from
// kept desaturated copies and the reels in desaturated colours.
struct ReelPictures;
struct Layers {
    MeterLayer back, textures, front;
    MeterLayer greyBack, greyTextures, greyFront;  // the copies for the last saturation below 1
    std::shared_ptr<ReelPictures> pictures;
    void paint(QPainter& p, const QRectF& bounds, const Face& face, double saturation = 1);
    void drop();
};

}  // namespace quavel::CassetteFace
