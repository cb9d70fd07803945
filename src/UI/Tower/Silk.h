#pragma once
// A silk-screened label printed on a tower face: the text as given, semibold
// with 0.6 points of letter spacing, at 90 % of its colour's opacity. The
// item is centred on its position.

#include <QGraphicsItem>

#include "UI/Tower/TowerText.h"

namespace quavel {

class Silk : public QGraphicsItem {
public:
    Silk(QString text, double size, QColor color, QGraphicsItem* parent = nullptr);

    static TowerText::Style style(double size, QFont::Weight weight = QFont::DemiBold);
    // Draws a label centred on `center`.
    static void paint(QPainter& p, QPointF center, const QString& text, double size, const QColor& color,
                      QFont::Weight weight = QFont::DemiBold);

    void setText(const QString& text);
    void setWeight(QFont::Weight weight);
    void setColor(const QColor& color);
    const QString& text() const { return text_; }
    QFont::Weight weight() const { return weight_; }

    QRectF boundingRect() const override;
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override;

private:
    QString text_;
    double size_;
    QColor color_;
    QFont::Weight weight_ = QFont::DemiBold;
};

}  // namespace quavel
