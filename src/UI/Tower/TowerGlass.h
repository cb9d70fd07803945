#pragma once
// A display window of the tower: dark glass with a reflection, a black
// bezel and a thin highlight rim. What it shows goes into content(), in the
// glass's coordinates (origin at its top-left corner), clipped to the
// glass; while the tower is off the content is hidden and the glass stays.

#include <QGraphicsObject>

namespace quavel {

class TowerEnvironment;

class TowerGlass : public QGraphicsObject {
    Q_OBJECT
public:
    TowerGlass(QSizeF size, double corner, const TowerEnvironment* env = nullptr, QGraphicsItem* parent = nullptr);

    QGraphicsItem* content() const { return content_; }
    QSizeF size() const { return size_; }
    bool showing() const;

    QRectF boundingRect() const override;
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override;

private:
    QSizeF size_;
    double corner_;
    const TowerEnvironment* env_;
    QGraphicsItem* content_ = nullptr;
};

}  // namespace quavel
