#pragma once
// The amber plot of the tower tone section's magnitude response, 20 Hz to
// 20 kHz and ±14 dB, one curve per channel (the right on top), over a gain
// and frequency grid. The response is the engine's own biquad response at
// 48 kHz. The item's origin is its top-left corner.

#include <QGraphicsItem>

#include <array>
#include <cmath>
#include <vector>

#include "Records/DSPSettings.h"
#include "UI/Tower/TowerText.h"

namespace quavel {

class AmberEQCurve : public QGraphicsItem {
public:
    static constexpr int kPoints = 201;

    // The plotted gains of a channel at kPoints frequencies f = 20·1000^(i/200),
    // each clamped to ±14 dB; all 0 when the tone is direct.
    static std::vector<double> curve(const TowerTone& tone, int channel);
    static double frequencyAt(int i) { return 20.0 * std::pow(1000.0, i / 200.0); }

    AmberEQCurve(QSizeF size, QGraphicsItem* parent = nullptr);

    // Where the "L R" legend stands in a curve of this size.
    static QRectF legendRect(QSizeF size);

    void setTone(const TowerTone& tone);

    QRectF boundingRect() const override;
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override;

private:
    static constexpr TowerText::Style kLegend{8, QFont::Bold, TowerText::Face::mono};
    QSizeF size_;
    TowerTone tone_;
    std::array<std::vector<double>, 2> curves_;
};

}  // namespace quavel
