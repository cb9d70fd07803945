/*
 * Draws a face label centred on the item's origin and caches the result. Measuring and painting
 * share style(), so the bounding rectangle matches the text drawn; other units measure with the
 * same style to lay out their labels.
 */
#include "UI/Tower/Silk.h"

#include <QPainter>

#include "UI/Tower/Alu.h"

namespace quavel {

Silk::Silk(QString text, double size, QColor color, QGraphicsItem* parent)
    : QGraphicsItem(parent), text_(std::move(text)), size_(size), color_(color) {
    // Printed once per scale: text is the dearest thing a face draws.
    setCacheMode(DeviceCoordinateCache);
    setAcceptedMouseButtons(Qt::NoButton);
}

TowerText::Style Silk::style(double size, QFont::Weight weight) {
    return {size, weight, TowerText::Face::text, 0.6};
}

void Silk::paint(QPainter& p, QPointF center, const QString& text, double size, const QColor& color,
                 QFont::Weight weight) {
    TowerText::drawCentered(p, center, text, style(size, weight), Alu::faded(color, 0.9));
}

void Silk::setText(const QString& text) {
    if (text == text_) return;
    prepareGeometryChange();
    text_ = text;
}

void Silk::setWeight(QFont::Weight weight) {
    if (weight == weight_) return;
    // Weight alters the measured width, so the scene must be told before the bounding rectangle
    // changes.
    prepareGeometryChange();
    weight_ = weight;
    update();
}

void Silk::setColor(const QColor& color) {
    if (color == color_) return;
    // Colour leaves the size alone, so a repaint is enough.
    color_ = color;
    update();
}

QRectF Silk::boundingRect() const {
    // Two units are added on the left and right: text measuring 30 by 10 gives x from -17 to 17
    // and y from -5 to 5.
    const QSizeF s = TowerText::measure(text_, style(size_, weight_));
    return {-s.width() / 2 - 2, -s.height() / 2, s.width() + 4, s.height()};
}

void Silk::paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) {
    paint(*p, {0, 0}, text_, size_, color_, weight_);
}

}  // namespace quavel
