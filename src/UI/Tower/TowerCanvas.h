#pragma once
// A fixed design canvas shown at any window size: the scene is drawn in
// design points and scaled as one transform by s = min(W / w, H / h),
// centred, so it is always wholly visible; the backdrop fills the margins.
// Resizing never lays the scene out again. Every control in it is a scene
// item, so it can be pressed and dragged through the view's viewport.
//
// Most of the scene stands still while the meters, the analyser and the
// reels move on every frame. The canvas keeps what stands still as pictures
// of the viewport's own pixels: the backdrop and the items under the moving
// ones, and apart the few still items stacked over a moving one (the
// glass over the analyser). A frame copies the picture under its changed
// pixels, paints the moving items there and lays the picture over them on
// top, without walking the scene. A still item's change redraws its part
// of the pictures; a resize, a new pixel ratio or a new transform redraws
// them whole. A moving item marks itself with markLive() and asks for its
// repaints with repaintLive().

#include <QGraphicsView>
#include <QImage>
#include <QRegion>

#include <span>
#include <vector>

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

    // Marks an item whose picture changes frame by frame (set once, when built).
    static void markLive(QGraphicsItem* item);
    static bool isLive(const QGraphicsItem* item);
    // Repaints `rect` of a live item (item units; empty: all of it). On a
    // canvas this leaves the still pictures as they are; elsewhere it is
    // the item's update().
    static void repaintLive(QGraphicsItem* item, const QRectF& rect = {});
    // Repaints every rectangle of `parts` so, asking the viewport once for all.
    static void repaintLive(QGraphicsItem* item, std::span<const QRectF> parts);

    // Off, the scene draws itself on every repaint as a plain view does (to
    // compare the two, in tests); on by default.
    void setKeepsPictures(bool on);
    // How many times a still picture was drawn, whole or in part (for tests).
    int stillDraws() const { return stillDraws_; }
    // On, the still pictures are drawn a band of rows at a time: a paint
    // draws bands for a few milliseconds and asks for another paint for the
    // rest, so that drawing the whole tower anew (a window opening, a new
    // size) never holds the main thread long; what is not drawn yet shows
    // the backdrop. Off (as made), each paint draws all that changed, so a
    // grab shows the whole scene.
    void setDrawsInSlices(bool on) { slices_ = on; }
    // Still parts wait to be drawn.
    bool drawingPending() const { return !stale_.isEmpty(); }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void fit();
    void sceneChanged(const QList<QRectF>& rects);
    // Sorts the items into live, still under and still over, in stacking order.
    void sortItems();
    // Redraws the pictures in `area` (viewport units).
    void drawStill(const QRegion& area);
    void drawStillPart(const QRect& part);
    // Draws bands of the stale area for a few milliseconds; the rest waits for the next paint.
    void drawStillInSlices();
    // Paints an item where it meets `area`, on a painter whose origin is the viewport point `origin`.
    void paintItem(QPainter& p, QGraphicsItem* item, const QRegion& area, QPoint origin) const;

    QSizeF design_;
    double scale_ = 1;
    QImage under_, over_;
    QTransform drawnWith_;
    QRegion stale_;
    bool sorted_ = false;
    QRegion overArea_;  // where the over picture holds anything (viewport units)
    struct Live {
        QGraphicsItem* item;
        QRect device;  // where it may paint, viewport units
    };
    std::vector<Live> live_;
    std::vector<QGraphicsItem*> stillUnder_, stillOver_;
    int stillDraws_ = 0;
    bool keeps_ = true;
    bool slices_ = false;
    bool slicePaintAsked_ = false;
};

}  // namespace quavel
