/*
 * Builds a display window from three layers: the item's own dark gradient at the back, a content
 * layer that clips its children to the rounded outline, and a cover that draws the reflection and
 * edges on top. Switching the tower off hides the content layer and with it all its children,
 * while the glass and its cover stay visible.
 */
#include "UI/Tower/TowerGlass.h"

#include <QPainter>

#include "UI/Tower/Alu.h"
#include "UI/Tower/TowerEnvironment.h"

namespace quavel {
namespace {

QPainterPath rounded(const QRectF& r, double corner) {
    QPainterPath p;
    p.addRoundedRect(r, corner, corner);
    return p;
}

// Holds the content and clips it to the glass.
class GlassContent : public QGraphicsItem {
public:
    GlassContent(QSizeF size, double corner, QGraphicsItem* parent)
        : QGraphicsItem(parent), shape_(rounded(QRectF(QPointF(0, 0), size), corner)) {
        // The layer draws nothing itself; its shape serves to cut off children at the rounded
        // corners, which a plain bounding rectangle would let through.
        setFlags(ItemHasNoContents | ItemClipsChildrenToShape);
    }
    QRectF boundingRect() const override { return shape_.boundingRect(); }
    QPainterPath shape() const override { return shape_; }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

private:
    QPainterPath shape_;
};

// Reflection, bezel and rim over the content; takes no mouse input.
class GlassCover : public QGraphicsItem {
public:
    GlassCover(QSizeF size, double corner, QGraphicsItem* parent)
        : QGraphicsItem(parent), size_(size), corner_(corner) {
        setAcceptedMouseButtons(Qt::NoButton);
        setCacheMode(DeviceCoordinateCache);
        // Keeps the cover above the content layer, its sibling, which stays at the default height
        // of 0.
        setZValue(10);
    }
    // The rim is drawn 2.1 outside the glass with a pen 0.8 wide, so it reaches 2.5 out and needs
    // this margin.
    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), size_).adjusted(-4, -4, 4, 4); }
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override {
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF r(QPointF(0, 0), size_);
        QLinearGradient reflection(r.topLeft(), r.bottomRight());
        reflection.setColorAt(0, Alu::white(0.10));
        reflection.setColorAt(0.40, Alu::white(0.02));
        // The short step from 0.40 to 0.41 ends the reflection in a visible diagonal edge instead
        // of a slow fade.
        reflection.setColorAt(0.41, Alu::white(0));
        reflection.setColorAt(1.0, Alu::white(0));
        p->fillPath(rounded(r, corner_), reflection);
        p->setBrush(Qt::NoBrush);
        p->setPen(QPen(Alu::black(0.85), 2.5));
        // Insetting by half the pen's width keeps the bezel within the glass; the lower bound
        // stops a corner under 1.25 from giving a negative radius.
        p->drawPath(rounded(r.adjusted(1.25, 1.25, -1.25, -1.25), std::max(corner_ - 1.25, 0.0)));
        p->setPen(QPen(Alu::white(0.55), 0.8));
        p->drawPath(rounded(r.adjusted(-2.1, -2.1, 2.1, 2.1), corner_ + 2 - 0.4));
    }

private:
    QSizeF size_;
    double corner_;
};

}  // namespace

TowerGlass::TowerGlass(QSizeF size, double corner, const TowerEnvironment* env, QGraphicsItem* parent)
    : QGraphicsObject(parent), size_(size), corner_(corner), env_(env) {
    setCacheMode(DeviceCoordinateCache);
    // Both layers are owned by this item as their parent, so they are deleted with it.
    content_ = new GlassContent(size, corner, this);
    new GlassCover(size, corner, this);
    // The signal reports changes only, so the state at construction has to be applied here.
    // Without an environment the content simply stays shown.
    content_->setVisible(showing());
    if (env_)
        connect(env_, &TowerEnvironment::poweredChanged, this, [this] { content_->setVisible(showing()); });
}

bool TowerGlass::showing() const { return TowerEnvironment::powered(env_); }

QRectF TowerGlass::boundingRect() const { return QRectF(QPointF(0, 0), size_); }

void TowerGlass::paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) {
    p->setRenderHint(QPainter::Antialiasing);
    QLinearGradient glass(0, 0, 0, size_.height());
    glass.setColorAt(0, Alu::grey(0.02));
    glass.setColorAt(1, Alu::grey(0.07));
    p->fillPath(rounded(boundingRect(), corner_), glass);
}

}  // namespace quavel
