/*
 * Draws a key and passes its presses to a TowerRepeatPress, which gets the timers, the power check
 * and the step to run. The key keeps no pressed flag of its own but asks press_ whenever it
 * paints. The mouse release, a lost grab, hiding, removal from the scene and power off all meet in
 * release(), which does nothing when the key is already up, so they may overlap.
 */
#include "UI/Tower/TowerRepeatButton.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include "UI/Tower/TowerButton.h"
#include "UI/Tower/TowerEnvironment.h"

namespace quavel {

TowerRepeatButton::TowerRepeatButton(QString symbol, QString label, double width, double height,
                                     std::function<void()> step, const TowerEnvironment* env, QGraphicsItem* parent)
    : QGraphicsObject(parent), symbol_(std::move(symbol)), label_(std::move(label)), width_(width), height_(height) {
    setCacheMode(DeviceCoordinateCache);
    setAcceptedMouseButtons(Qt::LeftButton);
    // Made before the connection below, because release() uses press_ unchecked. The power check
    // holds the env pointer, which has to stay valid as long as the key does.
    press_ = std::make_unique<TowerRepeatPress>(
        TowerEnvironment::timers(env), [env] { return TowerEnvironment::powered(env); }, std::move(step));
    if (env)
        connect(env, &TowerEnvironment::poweredChanged, this, [this](bool on) {
            if (!on) release();
        });
}

TowerRepeatButton::~TowerRepeatButton() = default;

QRectF TowerRepeatButton::boundingRect() const { return TowerButton::itemRect(width_, height_, label_); }

QPainterPath TowerRepeatButton::shape() const {
    QPainterPath p;
    // A labelled key also takes presses on the 14 below its face: a face 20 high reacts down to
    // 34.
    p.addRect(QRectF(0, 0, width_, height_ + (label_.isEmpty() ? 0 : 14)));
    return p;
}

void TowerRepeatButton::paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) {
    TowerButton::paintFace(*p, width_, height_, press_->pressed(), false, symbol_);
    TowerButton::paintLabel(*p, width_, height_, label_);
}

void TowerRepeatButton::release() {
    if (!press_->pressed()) return;
    press_->up();
    update();
}

void TowerRepeatButton::mousePressEvent(QGraphicsSceneMouseEvent* e) {
    e->accept();
    const bool was = press_->pressed();
    press_->down();
    // The state is compared because down() need not take the press; only a real change costs a
    // redraw.
    if (press_->pressed() != was) update();
}

void TowerRepeatButton::mouseReleaseEvent(QGraphicsSceneMouseEvent*) { release(); }

bool TowerRepeatButton::sceneEvent(QEvent* e) {
    // Covers a grab that ends with no release event. After an ordinary release it finds the key up
    // and changes nothing.
    if (e->type() == QEvent::UngrabMouse) release();
    return QGraphicsObject::sceneEvent(e);
}

QVariant TowerRepeatButton::itemChange(GraphicsItemChange change, const QVariant& value) {
    // ItemSceneChange carries the new scene, null when the item is being taken out of its scene.
    if ((change == ItemVisibleHasChanged && !value.toBool()) || (change == ItemSceneChange && value.isNull()))
        release();
    return QGraphicsObject::itemChange(change, value);
}

}  // namespace quavel
