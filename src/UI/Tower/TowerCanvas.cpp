#include "UI/Tower/TowerCanvas.h"

#include <QElapsedTimer>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QSet>
#include <QStyleOptionGraphicsItem>
#include <QTimer>

#include <algorithm>


namespace quavel {
namespace {

// The item data key that marks a live item.
constexpr int kLiveKey = 0x51a7e;

// How far antialiasing reaches past an item's bounds, in device pixels (as the view allows).
constexpr int kReach = 2;

// Drawn in slices: bands of this many rows, for about this long in one paint.
constexpr int kSliceRows = 96;
constexpr qint64 kSliceNanoseconds = 8'000'000;

bool underLive(const QGraphicsItem* item) {
    for (const QGraphicsItem* a = item; a; a = a->parentItem())
        if (TowerCanvas::isLive(a)) return true;
    return false;
}

}  // namespace

TowerCanvas::TowerCanvas(QGraphicsScene* scene, QSizeF design, QWidget* parent)
    : QGraphicsView(scene, parent), design_(design) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    // The canvas asks for its own repaints: still items through the scene's
    // changes (redrawing their part of the pictures), live ones directly.
    setViewportUpdateMode(QGraphicsView::NoViewportUpdate);
    setOptimizationFlags(QGraphicsView::DontSavePainterState);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setAlignment(Qt::AlignCenter);
    setSceneRect(QRectF(QPointF(0, 0), design_));
    setMouseTracking(false);
    if (scene) connect(scene, &QGraphicsScene::changed, this, &TowerCanvas::sceneChanged);
    fit();
}

double TowerCanvas::scaleFor(QSizeF viewport, QSizeF design) {
    if (design.isEmpty()) return 1;
    return std::min(viewport.width() / design.width(), viewport.height() / design.height());
}

QPoint TowerCanvas::toViewport(QPointF design) const { return mapFromScene(design); }

void TowerCanvas::markLive(QGraphicsItem* item) { item->setData(kLiveKey, true); }

bool TowerCanvas::isLive(const QGraphicsItem* item) { return item->data(kLiveKey).toBool(); }

void TowerCanvas::repaintLive(QGraphicsItem* item, const QRectF& rect) { repaintLive(item, std::span(&rect, 1)); }

void TowerCanvas::repaintLive(QGraphicsItem* item, std::span<const QRectF> parts) {
    QGraphicsScene* scene = item->scene();
    if (!scene || parts.empty()) return;
    const QList<QGraphicsView*> views = scene->views();
    bool others = views.isEmpty();
    for (QGraphicsView* view : views) {
        auto* canvas = qobject_cast<TowerCanvas*>(view);
        if (!canvas || !canvas->keeps_) {
            others = true;
            continue;
        }
        if (!item->isVisible()) continue;
        const QTransform toDevice = item->sceneTransform() * canvas->viewportTransform();
        QRegion device;
        for (const QRectF& rect : parts)
            device += toDevice.mapRect(rect.isEmpty() ? item->boundingRect() : rect)
                          .toAlignedRect()
                          .adjusted(-kReach, -kReach, kReach, kReach);
        canvas->viewport()->update(device & canvas->viewport()->rect());
    }
    if (others)
        for (const QRectF& rect : parts) item->update(rect);
}

void TowerCanvas::setKeepsPictures(bool on) {
    keeps_ = on;
    setViewportUpdateMode(on ? QGraphicsView::NoViewportUpdate : QGraphicsView::MinimalViewportUpdate);
    under_ = QImage();
    viewport()->update();
}

void TowerCanvas::resizeEvent(QResizeEvent* e) {
    QGraphicsView::resizeEvent(e);
    fit();
}

void TowerCanvas::fit() {
    scale_ = std::max(scaleFor(viewport()->size(), design_), 1e-3);
    // An explicit transform: fitInView would keep a margin of its own.
    setTransform(QTransform::fromScale(scale_, scale_));
    centerOn(QRectF(QPointF(0, 0), design_).center());
    viewport()->update();
}

void TowerCanvas::sceneChanged(const QList<QRectF>& rects) {
    if (!keeps_) return;
    // Items may have come, gone, shown or hidden: sorted again before the
    // next paint, which draws the still ones only then (live ones stay for
    // the scene's life).
    sorted_ = false;
    QRegion dirty;
    for (const QRectF& r : rects)
        dirty += mapFromScene(r).boundingRect().adjusted(-kReach, -kReach, kReach, kReach);
    dirty &= viewport()->rect();
    if (dirty.isEmpty()) return;
    stale_ += dirty;
    viewport()->update(dirty);
}

void TowerCanvas::sortItems() {
    live_.clear();
    stillUnder_.clear();
    stillOver_.clear();
    overArea_ = QRegion();
    sorted_ = true;
    if (!scene()) return;
    // A still item stacked over a live one, or over such an item, where they
    // meet, is drawn over the live items with all it holds; every other
    // still item under them.
    std::vector<QRectF> above;
    QSet<const QGraphicsItem*> over;
    // Only a query by area comes sorted by stacking order when the scene keeps no index.
    const QRectF shown = mapToScene(viewport()->rect()).boundingRect();
    for (QGraphicsItem* item : scene()->items(shown, Qt::IntersectsItemBoundingRect, Qt::AscendingOrder)) {
        if (!item->isVisible()) continue;
        const QRectF r = item->sceneBoundingRect();
        if (underLive(item)) {
            // Live items keep their place until the scene changes; where each
            // lies on the viewport is kept, so that a frame passes over those
            // it does not reach without placing them again.
            const QTransform toDevice = item->sceneTransform() * viewportTransform();
            const QRect device = toDevice.mapRect(item->boundingRect()).toAlignedRect();
            live_.push_back({item, device.adjusted(-kReach, -kReach, kReach, kReach)});
            above.push_back(r);
            continue;
        }
        const bool onTop = (item->parentItem() && over.contains(item->parentItem())) ||
                           std::any_of(above.begin(), above.end(), [&](const QRectF& a) { return a.intersects(r); });
        if (onTop) {
            over.insert(item);
            above.push_back(r);
        }
        if (item->flags() & QGraphicsItem::ItemHasNoContents) continue;
        if (!onTop) {
            stillUnder_.push_back(item);
            continue;
        }
        stillOver_.push_back(item);
        overArea_ += mapFromScene(r).boundingRect().adjusted(-kReach, -kReach, kReach, kReach);
    }
}

void TowerCanvas::paintItem(QPainter& p, QGraphicsItem* item, const QRegion& area, QPoint origin) const {
    const QTransform t = item->sceneTransform() * viewportTransform() * QTransform::fromTranslate(-origin.x(), -origin.y());
    const QRectF bounds = item->boundingRect();
    const QRect device = t.mapRect(bounds).toAlignedRect().adjusted(-kReach, -kReach, kReach, kReach);
    const QRegion exposed = area & device;
    if (exposed.isEmpty()) return;
    const QRectF need = t.inverted().mapRect(QRectF(exposed.boundingRect()));
    p.save();
    p.setTransform(t);
    // Clipped as the scene clips, but by no mask where the repaint keeps
    // inside the clipping shapes.
    for (const QGraphicsItem* a = item->parentItem(); a; a = a->parentItem()) {
        if (!(a->flags() & QGraphicsItem::ItemClipsChildrenToShape)) continue;
        const QPainterPath shape = item->mapFromItem(a, a->shape());
        if (!shape.contains(need)) p.setClipPath(shape, Qt::IntersectClip);
    }
    if (item->flags() & QGraphicsItem::ItemClipsToShape) p.setClipPath(item->shape(), Qt::IntersectClip);
    p.setOpacity(item->effectiveOpacity());
    QStyleOptionGraphicsItem option;
    option.rect = bounds.toAlignedRect();
    option.state = QStyle::State_None;
    if (item->isEnabled()) option.state |= QStyle::State_Enabled;
    if (item->isSelected()) option.state |= QStyle::State_Selected;
    option.exposedRect = item->flags() & QGraphicsItem::ItemUsesExtendedStyleOption
                             ? need.adjusted(-1, -1, 1, 1) & bounds
                             : bounds;
    if (item->cacheMode() == QGraphicsItem::NoCache || t.type() > QTransform::TxScale) {
        item->paint(&p, &option, viewport());
        p.restore();
        return;
    }
    // An item the scene would keep as a picture of its own is drawn as one,
    // on a clear picture laid on whole device pixels: its pixels (text
    // especially) come out as they did when the scene drew it.
    const double ratio = p.device()->devicePixelRatio();
    const QTransform onDevice = t * QTransform::fromScale(ratio, ratio);
    const QRect pixels = onDevice.mapRect(bounds).toRect().adjusted(-1, -1, 1, 1);
    QImage own(pixels.size().expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
    own.fill(Qt::transparent);
    {
        QPainter q(&own);
        q.setRenderHints(p.renderHints());
        q.setTransform(onDevice * QTransform::fromTranslate(-pixels.x(), -pixels.y()));
        option.exposedRect = bounds;
        item->paint(&q, &option, viewport());
    }
    p.setTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    p.drawImage(pixels.topLeft(), own);
    p.restore();
}

void TowerCanvas::drawStill(const QRegion& area) {
    ++stillDraws_;
    // A few parts apart, else their bounds as one.
    for (const QRect& part : area.rectCount() <= 4 ? area : QRegion(area.boundingRect())) drawStillPart(part);
}

void TowerCanvas::drawStillPart(const QRect& part) {
    // Drawn whole on pictures of the part's own: an item may replace the
    // painter's clip with its own, and would reach past the part on the kept ones.
    const double ratio = under_.devicePixelRatio();
    const QSize pixels = (QSizeF(part.size()) * ratio).toSize().expandedTo({1, 1});
    const QRect local(QPoint(0, 0), part.size());
    QImage under(pixels, under_.format()), over(pixels, QImage::Format_ARGB32_Premultiplied);
    under.setDevicePixelRatio(ratio);
    over.setDevicePixelRatio(ratio);
    over.fill(Qt::transparent);
    {
        QPainter p(&under);
        p.fillRect(local, viewport()->palette().brush(viewport()->backgroundRole()));
        p.setRenderHints(renderHints());
        p.setTransform(viewportTransform() * QTransform::fromTranslate(-part.x(), -part.y()));
        drawBackground(&p, mapToScene(part).boundingRect());
        p.resetTransform();
        for (QGraphicsItem* item : stillUnder_) paintItem(p, item, local, part.topLeft());
    }
    {
        QPainter q(&over);
        q.setRenderHints(renderHints());
        for (QGraphicsItem* item : stillOver_) paintItem(q, item, local, part.topLeft());
    }
    for (auto [from, into] : {std::pair{&under, &under_}, std::pair{&over, &over_}}) {
        QPainter c(into);
        c.setCompositionMode(QPainter::CompositionMode_Source);
        c.drawImage(part.topLeft(), *from);
    }
}

void TowerCanvas::drawStillInSlices() {
    QElapsedTimer spent;
    spent.start();
    ++stillDraws_;
    const QRect bounds = stale_.boundingRect();
    for (int top = bounds.top(); top <= bounds.bottom(); top += kSliceRows) {
        const QRegion band = stale_ & QRect(bounds.left(), top, bounds.width(), kSliceRows);
        if (band.isEmpty()) continue;
        for (const QRect& part : band.rectCount() <= 4 ? band : QRegion(band.boundingRect())) drawStillPart(part);
        stale_ -= band;
        if (spent.nsecsElapsed() > kSliceNanoseconds) break;
    }
    if (stale_.isEmpty() || slicePaintAsked_) return;
    // The rest at the next turn of the event loop, after what waits meanwhile.
    slicePaintAsked_ = true;
    QTimer::singleShot(0, this, [this] {
        slicePaintAsked_ = false;
        viewport()->update(stale_.boundingRect());
    });
}

void TowerCanvas::paintEvent(QPaintEvent* e) {
    if (!keeps_) {
        QGraphicsView::paintEvent(e);
        return;
    }
    const double ratio = viewport()->devicePixelRatio();
    const QSize pixels = (QSizeF(viewport()->size()) * ratio).toSize().expandedTo({1, 1});
    if (under_.size() != pixels || under_.devicePixelRatio() != ratio || drawnWith_ != viewportTransform()) {
        // The picture is opaque (the backdrop fills it): copied as it stands.
        under_ = QImage(pixels, QImage::Format_RGB32);
        under_.setDevicePixelRatio(ratio);
        over_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        over_.setDevicePixelRatio(ratio);
        drawnWith_ = viewportTransform();
        sorted_ = false;
        stale_ = QRegion(viewport()->rect());
        if (slices_) {
            // The backdrop where the tower is not drawn yet.
            QPainter p(&under_);
            p.fillRect(viewport()->rect(), viewport()->palette().brush(viewport()->backgroundRole()));
            p.setTransform(viewportTransform());
            drawBackground(&p, mapToScene(viewport()->rect()).boundingRect());
            over_.fill(Qt::transparent);
        }
    }
    if (!sorted_) sortItems();
    if (!stale_.isEmpty() && slices_) {
        drawStillInSlices();
    } else if (!stale_.isEmpty()) {
        drawStill(stale_);
        stale_ = QRegion();
    }
    const QRegion area = e->region();
    QPainter p(viewport());
    const auto copy = [&](const QImage& from, const QRegion& where) {
        for (const QRect& r : where)
            p.drawImage(QRectF(r), from, QRectF(QPointF(r.topLeft()) * ratio, QSizeF(r.size()) * ratio));
    };
    p.setCompositionMode(QPainter::CompositionMode_Source);
    copy(under_, area);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setRenderHints(renderHints());
    for (const Live& live : live_)
        if (area.intersects(live.device)) paintItem(p, live.item, area, {});
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    copy(over_, area & overArea_);
}

}  // namespace quavel
