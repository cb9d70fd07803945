#pragma once
// The magnitude response of an impulse response: values in dB drawn left to
// right (a log frequency axis without labels), +15 dB at the top, the 0 dB
// reference line dashed at a third of the height, −30 dB at the bottom.
// Main thread.

#include <QPointF>
#include <QWidget>

#include <vector>

namespace quavel {

class IRCurve : public QWidget {
    Q_OBJECT
public:
    explicit IRCurve(QWidget* parent = nullptr);

    void setCurve(std::vector<float> curve);
    const std::vector<float>& curve() const { return curve_; }

    // The points of the curve in a w × h area; none for an empty curve.
    static std::vector<QPointF> points(const std::vector<float>& curve, double w, double h);

    QSize sizeHint() const override { return {320, 84}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<float> curve_;
};

}  // namespace quavel
