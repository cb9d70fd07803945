#include "UI/Tower/TowerCanvas.h"

#include <QResizeEvent>

#include <algorithm>

namespace quavel {

TowerCanvas::TowerCanvas(QGraphicsScene* scene, QSizeF design, QWidget* parent)
    : QGraphicsView(scene, parent), design_(design) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    setOptimizationFlags(QGraphicsView::DontSavePainterState);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setAlignment(Qt::AlignCenter);
    setSceneRect(QRectF(QPointF(0, 0), design_));
    setMouseTracking(false);
    fit();
}

double TowerCanvas::scaleFor(QSizeF viewport, QSizeF design) {
    if (design.isEmpty()) return 1;
    return std::min(viewport.width() / design.width(), viewport.height() / design.height());
}

QPoint TowerCanvas::toViewport(QPointF design) const { return mapFromScene(design); }

void TowerCanvas::resizeEvent(QResizeEvent* e) {
    QGraphicsView::resizeEvent(e);
    fit();
}

void TowerCanvas::fit() {
    scale_ = std::max(scaleFor(viewport()->size(), design_), 1e-3);
    // An explicit transform: fitInView would keep a margin of its own.
    setTransform(QTransform::fromScale(scale_, scale_));
    centerOn(QRectF(QPointF(0, 0), design_).center());
}

}  // namespace quavel
