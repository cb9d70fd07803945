#pragma once
// A rotary switch: a stepped knob in the middle with one silk-screened
// label per position on an ellipse around it, bound to the selected index.
// Clicking a label selects it. The item's origin is the top-left corner of
// its (size + 96) × (size + 44) frame; the knob sits in the middle.

#include <QGraphicsObject>

#include <vector>

#include "UI/Tower/TowerBinding.h"

namespace quavel {

class Silk;
class TowerEnvironment;
class TowerKnob;

class TowerSelector : public QGraphicsObject {
    Q_OBJECT
public:
    TowerSelector(QStringList labels, TowerBinding<int> index, double size, double sweep, double labelSize,
                  const TowerEnvironment* env = nullptr, QGraphicsItem* parent = nullptr);

    // Degrees clockwise from straight up of label i of n.
    static double labelAngle(int i, int n, double sweep);
    // Offset of label i's centre from the knob's centre: on the ellipse, or
    // further out along the same line when a label of `label` size would
    // come within kClearance of the knob's rim there.
    static QPointF labelOffset(int i, int n, double sweep, double size, QSizeF label = {});
    static constexpr double kClearance = 4;
    // The index a knob value selects (n positions).
    static int indexFor(double v, int n);

    TowerKnob* knob() const { return knob_; }
    // The label items, first position first.
    const std::vector<Silk*>& labels() const { return labels_; }
    void sync();

    QRectF boundingRect() const override;
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

private:
    TowerBinding<int> index_;
    const TowerEnvironment* env_;
    double size_;
    TowerKnob* knob_ = nullptr;
    std::vector<Silk*> labels_;
    int drawn_ = -1;
};

}  // namespace quavel
