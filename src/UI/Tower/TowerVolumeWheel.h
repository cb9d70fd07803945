#pragma once
// The pre-amplifier's volume wheel: a large knob bound to the player's
// volume (0 … 1 over 300°), the readout above it (the output's dB when it
// reports one, else the volume in percent) and the MIN / VOLUME / MAX
// legend. The item's origin is the top-left corner of its 150-wide column.

#include <QGraphicsObject>

#include <optional>

namespace quavel {

class TowerEnvironment;
class TowerKnob;
class VolumeState;

class TowerVolumeWheel : public QGraphicsObject {
    Q_OBJECT
public:
    static constexpr double kWidth = 150;

    TowerVolumeWheel(VolumeState& vol, const TowerEnvironment* env, QGraphicsItem* parent = nullptr);

    // "−12.5 dB" when the output reports dB, else "75 %".
    static QString readout(double volume, std::optional<double> db);
    static double height();

    TowerKnob* knob() const { return knob_; }
    QString text() const;
    void sync();

    QRectF boundingRect() const override;
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override;

private:
    VolumeState& vol_;
    TowerKnob* knob_ = nullptr;
    QString drawn_;
};

}  // namespace quavel
