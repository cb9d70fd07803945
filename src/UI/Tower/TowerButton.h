#pragma once
// A moulded push button of the tower: a symbol or a short text on its face,
// an optional silk-screened label under it, an optional lamp in its corner,
// a tooltip, and an optional long-press action (0.7 s held still) that
// replaces the click. A click is a release less than one button width and
// height from where the press went down. Off, the tower ignores presses
// unless the button ignores power; a long press needs power. The item's
// origin is the top-left corner of the face.

#include <QGraphicsObject>

#include <functional>
#include <memory>
#include <optional>

#include "Player/Tower/TowerButtonPress.h"

namespace quavel {

class TowerEnvironment;

class TowerButton : public QGraphicsObject {
    Q_OBJECT
public:
    struct Spec {
        QString symbol;  // empty: none
        QString text;    // empty: none
        QString label;   // empty: none
        double width = 40;
        double height = 24;
        std::optional<bool> lamp;  // none: no lamp
        QColor lampColor;
        bool ignorePower = false;
        QString help;
        std::function<void()> longPress;  // empty: none
        std::function<void()> action;
    };

    TowerButton(Spec spec, const TowerEnvironment* env = nullptr, QGraphicsItem* parent = nullptr);
    ~TowerButton() override;

    // The face in (0, 0, w, h): body, edge, optional highlight and symbol,
    // moved and shadowed as pressed or released.
    static void paintFace(QPainter& p, double w, double h, bool pressed, bool highlight, const QString& symbol);
    // What a key with this face and label covers, shadow included.
    static QRectF itemRect(double width, double height, const QString& label);
    // The label under a face of height h.
    static void paintLabel(QPainter& p, double w, double h, const QString& label);

    void setLamp(std::optional<bool> lamp);
    void setSymbol(const QString& symbol);
    bool pressed() const { return press_->pressed(); }
    const Spec& spec() const { return spec_; }
    bool lampLit() const;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* e) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* e) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* e) override;

private:
    Spec spec_;
    const TowerEnvironment* env_;
    std::unique_ptr<TowerButtonPress> press_;
    bool drawnPressed_ = false;
};

}  // namespace quavel
