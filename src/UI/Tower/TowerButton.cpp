/*
 * Draws a push button and feeds its mouse gestures to a TowerButtonPress, which holds the pressed
 * state and is given the click and long-press actions. The press and release handlers compare that
 * state with the one last painted and ask for a repaint only if they differ. The look comes from
 * the spec, and the lamp and symbol setters change it there. The static painting and measuring
 * functions need no button, only sizes and texts.
 */
#include "UI/Tower/TowerButton.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include "UI/Meters/MeterPaint.h"
#include "UI/Tower/Alu.h"
#include "UI/Tower/Silk.h"
#include "UI/Tower/TowerEnvironment.h"
#include "UI/Tower/TowerGlyphs.h"
#include "UI/Tower/TowerLamp.h"
#include "UI/Tower/TowerText.h"

namespace quavel {

TowerButton::TowerButton(Spec spec, const TowerEnvironment* env, QGraphicsItem* parent)
    : QGraphicsObject(parent), spec_(std::move(spec)), env_(env) {
    // The scene keeps the painted button as a picture, so a visible change shows only after
    // update().
    setCacheMode(DeviceCoordinateCache);
    setAcceptedMouseButtons(Qt::LeftButton);
    setToolTip(spec_.help);
    TowerButtonPress::Config config;
    config.width = spec_.width;
    config.height = spec_.height;
    config.ignorePower = spec_.ignorePower;
    // Power is read through the environment at each query, not copied, so the environment must
    // outlive the button.
    config.powered = [env] { return TowerEnvironment::powered(env); };
    config.action = [this] {
        if (spec_.action) spec_.action();
    };
    // Set only when the spec has one, so that an empty function still means no long press.
    if (spec_.longPress) config.longPress = [this] { spec_.longPress(); };
    press_ = std::make_unique<TowerButtonPress>(TowerEnvironment::timers(env), std::move(config));
    if (env_) connect(env_, &TowerEnvironment::poweredChanged, this, [this] { update(); });
}

TowerButton::~TowerButton() = default;

void TowerButton::paintFace(QPainter& p, double w, double h, bool pressed, bool highlight, const QString& symbol) {
    p.setRenderHint(QPainter::Antialiasing);
    // Pressed, the face sits 1.2 lower with a tighter shadow, and its gradient turns round: the
    // lighter end moves from the top to the bottom, so the key looks sunk.
    const QRectF face(0, pressed ? 1.2 : 0, w, h);
    QPainterPath body;
    body.addRoundedRect(face, 3, 3);
    if (pressed)
        MeterPaint::glow(p, body.translated(0, 0.5), Alu::black(0.12), 0.5);
    else
        MeterPaint::glow(p, body.translated(0, 2), Alu::black(0.42), 2.2);
    QLinearGradient fill(0, face.top(), 0, face.bottom());
    fill.setColorAt(0, Alu::grey(pressed ? 0.6 : 0.97));
    fill.setColorAt(1, Alu::grey(pressed ? 0.82 : 0.64));
    p.fillPath(body, fill);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Alu::black(0.5), 0.8));
    // Inset by half the 0.8 pen, which keeps the edge's stroke inside the face.
    p.drawRoundedRect(face.adjusted(0.4, 0.4, -0.4, -0.4), 2.6, 2.6);
    if (highlight && !pressed) {
        p.setPen(QPen(Alu::white(0.7), 0.6));
        p.drawRoundedRect(face.adjusted(1.3, 1.3, -1.3, -1.3), 2.2, 2.2);
    }
    if (!symbol.isEmpty()) {
        const std::string name = symbol.toStdString();
        // The glyph scales with the key and follows the pressed face through its centre. On a key
        // 24 high it is about 10.1 in size, with strokes about 1.4 wide.
        const QPainterPath glyph = TowerGlyphs::path(name, 0.42 * h).translated(face.center());
        if (TowerGlyphs::stroked(name)) {
            p.setPen(QPen(Alu::ink(), 0.42 * h * 0.14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPath(glyph);
        } else {
            p.fillPath(glyph, Alu::ink());
        }
    }
}

void TowerButton::paintLabel(QPainter& p, double w, double h, const QString& label) {
    if (label.isEmpty()) return;
    const QSizeF size = TowerText::measure(label, Silk::style(8.5));
    Silk::paint(p, {w / 2, h + 4 + size.height() / 2}, label, 8.5, Alu::ink());
}

void TowerButton::setLamp(std::optional<bool> lamp) {
    // No lamp and an unlit lamp are different values here, so going from one to the other
    // repaints.
    if (lamp == spec_.lamp) return;
    spec_.lamp = lamp;
    update();
}

void TowerButton::setSymbol(const QString& symbol) {
    if (symbol == spec_.symbol) return;
    spec_.symbol = symbol;
    update();
}

bool TowerButton::lampLit() const { return spec_.lamp.value_or(false) && TowerEnvironment::powered(env_); }

// A 40 × 24 key with a label 50 wide overhangs by (50 − 40) / 2 + 2 = 7 a side, so the rect runs
// from −13 to 53 across and from −6 to 50 down. A label of up to 36 adds no overhang.
QRectF TowerButton::itemRect(double width, double height, const QString& label) {
    const double below = label.isEmpty() ? 0 : 18;
    // A label wider than the key overhangs it on both sides.
    const double overhang =
        label.isEmpty() ? 0 : std::max(0.0, (TowerText::measure(label, Silk::style(8.5)).width() - width) / 2 + 2);
    return QRectF(0, 0, width, height + below).adjusted(-6 - overhang, -6, 6 + overhang, 8);
}

// Size and label have no setters, so the bounds stay fixed and the setters need no
// prepareGeometryChange().
QRectF TowerButton::boundingRect() const { return itemRect(spec_.width, spec_.height, spec_.label); }

// The label strip takes presses too, but the shadow margins and a label's overhang don't.
QPainterPath TowerButton::shape() const {
    QPainterPath p;
    p.addRect(QRectF(0, 0, spec_.width, spec_.height + (spec_.label.isEmpty() ? 0 : 14)));
    return p;
}

void TowerButton::paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) {
    const bool down = press_->pressed();
    // Remembered for the mouse handlers, which repaint only when the state has moved on from this.
    drawnPressed_ = down;
    paintFace(*p, spec_.width, spec_.height, down, true, spec_.symbol);
    const double dy = down ? 1.2 : 0;
    if (!spec_.text.isEmpty()) {
        const TowerText::Style style{9, QFont::Bold};
        TowerText::drawCentered(*p, QPointF(spec_.width / 2, spec_.height / 2 + dy), spec_.text, style, Alu::ink());
    }
    if (spec_.lamp) {
        const QRectF lamp(spec_.width - 3 - 4.5, 3 + dy, 4.5, 4.5);
        QPainterPath disc;
        disc.addEllipse(lamp);
        if (lampLit()) {
            MeterPaint::glow(*p, disc, Alu::faded(spec_.lampColor, 0.9), 3);
            p->fillPath(disc, spec_.lampColor);
        } else {
            p->fillPath(disc, Alu::grey(0.22));
        }
    }
    paintLabel(*p, spec_.width, spec_.height, spec_.label);
}

void TowerButton::mousePressEvent(QGraphicsSceneMouseEvent* e) {
    // Accepting the press makes this item the mouse grabber, so the moves and the release arrive
    // even from outside its shape.
    e->accept();
    press_->down();
    if (press_->pressed() != drawnPressed_) update();
}

void TowerButton::mouseMoveEvent(QGraphicsSceneMouseEvent* e) {
    // Offsets are in scene units, the same as the key's size, so the view's zoom doesn't alter how
    // far a drag counts.
    const QPointF t = e->scenePos() - e->buttonDownScenePos(Qt::LeftButton);
    press_->move(t.x(), t.y());
}

void TowerButton::mouseReleaseEvent(QGraphicsSceneMouseEvent* e) {
    const QPointF t = e->scenePos() - e->buttonDownScenePos(Qt::LeftButton);
    press_->up(t.x(), t.y());
    if (press_->pressed() != drawnPressed_) update();
}

}  // namespace quavel
