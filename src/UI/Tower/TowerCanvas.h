#pragma once
// A fixed design canvas shown at any window size: the scene is drawn in
// design points and scaled as one transform by s = min(W / w, H / h),
// centred, so it is always wholly visible; the backdrop fills the margins.
// Resizing never lays the scene out again. Every control in it is a scene
// item, so it can be pressed and dragged through the view's viewport.

#include <QGraphicsView>

namespace quavel {

class TowerCanvas : public QGraphicsView {
    Q_OBJECT
public:
    TowerCanvas(QGraphicsScene* scene, QSizeF design, QWidget* parent = nullptr);

    // The scale for a viewport of `size`.
    static double scaleFor(QSizeF viewport, QSizeF design);

    QSizeF design() const { return design_; }
    double scale() const { return scale_; }
    // The viewport point of a design point (for driving the canvas in tests).
    QPoint toViewport(QPointF design) const;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void fit();

    QSizeF design_;
    double scale_ = 1;
};

}  // namespace quavel
