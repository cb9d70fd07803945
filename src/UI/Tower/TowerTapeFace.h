#pragma once
// The picture inside the cassette deck's window, 336 × 160: the deck's
// frame and, with a tape in, a cassette with a gold-printed label and two
// turning reels whose tape packs follow the play position; without one,
// NO TAPE and a hint. Pure drawing from its inputs, redrawn each frame while
// the reels turn. The item's origin is the picture's top-left corner.

#include <QGraphicsItem>

#include <array>

#include "UI/Tower/TowerBlit.h"

namespace quavel {

class TowerTapeFace : public QGraphicsItem {
public:
    static constexpr double kWidth = 336;
    static constexpr double kHeight = 160;
    static constexpr std::array<QPointF, 2> hubs() { return {QPointF(117, 60), QPointF(219, 60)}; }
    static QColor gold();

    struct Inputs {
        QString artist;
        QString title;
        double leftAngle = 0;
        double rightAngle = 0;
        double leftFraction = 1;
        bool loaded = false;
        bool operator==(const Inputs&) const = default;
    };

    // The radius of a tape pack holding share f of the tape (12.2 empty, 17 full).
    static double packRadius(double f);
    // Both reels into `p`, in the picture's coordinates.
    static void drawReels(QPainter& p, double leftAngle, double rightAngle, double leftFraction);
    // The deck frame, and the cassette shell and label texts when loaded.
    static void drawFrame(QPainter& p, const QString& artist, const QString& title, bool loaded);
    // The whole picture.
    static void drawFace(QPainter& p, const Inputs& in);

    explicit TowerTapeFace(QGraphicsItem* parent = nullptr);

    void setInputs(const Inputs& inputs);
    const Inputs& inputs() const { return in_; }

    QRectF boundingRect() const override;
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override;

private:
    // The glare's sheen over the left of the window, and where it lies.
    static void drawGlare(QPainter& p);
    static constexpr QRectF kGlareArea{14, 16, 136, 108};

    Inputs in_;
    TowerBlit::Layer frame_, glare_;
};

}  // namespace quavel
