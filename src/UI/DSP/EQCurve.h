#pragma once
// The combined response of a chain's EQ bands from 20 Hz to 20 kHz within
// ±15 dB, over a grid with a few labels: a pure view of a chain and a rate,
// computed afresh on every paint. Main thread.

#include <QPointF>
#include <QWidget>

#include "Records/DSPSettings.h"

namespace quavel {

class EQCurve : public QWidget {
    Q_OBJECT
public:
    explicit EQCurve(QWidget* parent = nullptr);

    void setInputs(const DSPChain& chain, double sampleRate);
    const DSPChain& chain() const { return chain_; }
    double sampleRate() const { return sampleRate_; }

    // Plot coordinates in a w × h area: 20 Hz … 20 kHz over the width; 0 dB at
    // mid-height, ±15 dB (and beyond) 6 px inside the edges.
    static double x(double frequency, double w);
    static double y(double gainDB, double h);
    // The curve's points for these inputs.
    static std::vector<QPointF> points(const DSPChain& chain, double sampleRate, double w, double h);

    QSize sizeHint() const override { return {320, 130}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    DSPChain chain_;
    double sampleRate_ = 96000;
};

}  // namespace quavel
