#pragma once
// A unit's front panel: the brushed-aluminium face, 1000 points wide and the
// unit's height, with rounded corners, a bevelled edge and a drop shadow.
// The unit's controls and displays are its child items, placed in its
// coordinates (origin at the top-left corner of the face).

#include <QGraphicsObject>

#include <vector>

#include "UI/Tower/AluminiumTexture.h"
#include "UI/Tower/TowerBlit.h"

namespace quavel {

class TowerChassis : public QGraphicsObject {
    Q_OBJECT
public:
    static constexpr double kWidth = 1000;

    explicit TowerChassis(double height, QGraphicsItem* parent = nullptr);

    double height() const { return height_; }
    // A silk-screen text printed on the face itself, centred on `centre`:
    // drawn with the face, once per scale, instead of as an item of its own.
    void print(const QString& text, double size, const QColor& color, QPointF centre);
    int printCount() const { return int(prints_.size()); }
    QRectF face() const { return {0, 0, kWidth, height_}; }
    // Has the face's brushed picture drawn off the main thread; the face shows
    // plain until it comes (else it is drawn in place at the first paint).
    void drawFaceAhead();

    QRectF boundingRect() const override;
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override;

private:
    void drawFace(QPainter* p) const;
    struct Print {
        QString text;
        double size;
        QColor color;
        QPointF centre;
    };
    double height_;
    std::vector<Print> prints_;
    TowerBlit::Layer face_;
    AluminiumTexture::Hold texture_;
};

}  // namespace quavel
