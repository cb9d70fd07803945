/*
 * Draws a unit's face into a kept layer that later paints copy. A new print or the arrival of the
 * brushed picture asks for a repaint, and both also change the key handed to the layer, so an
 * outdated face is not reused. While the picture is being drawn elsewhere, the face is a plain
 * grey panel.
 */
#include "UI/Tower/TowerChassis.h"

#include <QPainter>

#include "UI/Tower/Alu.h"
#include "UI/Tower/AluminiumTexture.h"
#include "UI/Tower/Silk.h"

namespace quavel {

TowerChassis::TowerChassis(double height, QGraphicsItem* parent) : QGraphicsObject(parent), height_(height) {
    setAcceptedMouseButtons(Qt::NoButton);
    setFlag(ItemHasNoContents, false);
}

void TowerChassis::drawFaceAhead() {
    AluminiumTexture::prepare(height_, this, [this] { update(); });
}

void TowerChassis::print(const QString& text, double size, const QColor& color, QPointF centre) {
    prints_.push_back({text, size, color, centre});
    update();
}

QRectF TowerChassis::boundingRect() const { return face().adjusted(-18, -18, 18, 24); }

void TowerChassis::paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) {
    // The face changes only with its prints and its brushed picture's coming: drawn once per scale and
    // place on the pixels, then copied.
    const QString look = QString::number(prints_.size()) + (AluminiumTexture::underWay(height_) ? u'p' : u'b');
    // With three prints the key is "3p" while the picture is under way and "3b" otherwise. Prints
    // are only ever added, so their count is enough to tell one set from the next.
    face_.paint(*p, boundingRect(), look, [this](QPainter& q) { drawFace(&q); });
}

void TowerChassis::drawFace(QPainter* p) const {
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath panel;
    panel.addRoundedRect(face(), 3, 3);
    // Plain and with no shadow while its pictures are drawn elsewhere.
    const QImage* texture = AluminiumTexture::kept(height_);
    const AluminiumTexture::Shadow* shadow = AluminiumTexture::keptShadow(height_);
    // With nothing kept and nothing under way, the pictures are fetched here, inside the paint.
    if (!texture && !AluminiumTexture::underWay(height_)) {
        texture = &AluminiumTexture::image(height_);
        shadow = &AluminiumTexture::shadow(height_);
    }
    if (shadow && !shadow->picture.isNull()) p->drawImage(shadow->at, shadow->picture);

    p->save();
    p->setClipPath(panel);
    if (texture && !texture->isNull())
        p->drawImage(face(), *texture);
    else
        p->fillRect(face(), Alu::grey(0.84));
    p->restore();

    QLinearGradient edge(0, 0, 0, height_);
    edge.setColorAt(0, Alu::white(0.85));
    edge.setColorAt(1, Alu::black(0.45));
    p->setPen(QPen(QBrush(edge), 1));
    p->setBrush(Qt::NoBrush);
    // Half a point of inset keeps the one-point line inside the face, and the radius shrinks from
    // 3 to 2.5 to match.
    p->drawRoundedRect(face().adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);
    for (const Print& print : prints_) Silk::paint(*p, print.centre, print.text, print.size, print.color);
}

}  // namespace quavel
