#pragma once
// Text on the tower's faces at fractional design sizes (8.5, 7.5, 5.6):
// fonts are made ten times larger and drawn into a painter scaled down by
// ten, so sizes and letter spacing do not round to whole pixels.

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace quavel::TowerText {

enum class Face { text, mono };

struct Style {
    double size = 9;
    QFont::Weight weight = QFont::Normal;
    Face face = Face::text;
    double tracking = 0;  // extra space after each letter, in points
};

// The font at ten times the style's size.
QFont font(const Style& style);
// The text's advance and line height in points.
QSizeF measure(const QString& text, const Style& style);
// Draws `text` in `rect` (points) with Qt alignment flags; a text wider than
// the rect is cut with an ellipsis when `elide` is set.
void draw(QPainter& p, const QRectF& rect, int align, const QString& text, const Style& style, const QColor& color,
          bool elide = false);
// Draws `text` centred on `center`.
void drawCentered(QPainter& p, QPointF center, const QString& text, const Style& style, const QColor& color);

}  // namespace quavel::TowerText
