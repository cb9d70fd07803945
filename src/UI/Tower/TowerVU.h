#pragma once
// A VU dial of the tower following its own needle model: channel 0 is "L",
// any other "R". The power amplifier's watt meters scale the needle by a
// factor (see wattScale). The item's origin is the top-left corner of its
// size; the dial keeps its aspect inside it.

#include <QGraphicsObject>
#include <QImage>
#include <QPointer>

#include <functional>

#include "UI/Meters/VUMeterFace.h"

namespace quavel {

class VUMeterModel;

class TowerVU : public QGraphicsObject {
    Q_OBJECT
public:
    TowerVU(VUMeterModel* vu, int channel, VUTheme theme, QString caption, QSizeF size,
            QGraphicsItem* parent = nullptr);

    // The watt meter's needle: the VU needle times max(volume, 0.04)^1.4.
    static double wattScale(double volume);

    // A factor applied to the needle (1 for a plain VU).
    void setScale(std::function<double()> scale);
    // Repaints when what the factor reads moved the needle by a device pixel.
    void refresh() { follow(); }
    void setTheme(VUTheme theme);
    VUMeterFace::Face face() const;

    QRectF boundingRect() const override;
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override;

private:
    QPointer<VUMeterModel> vu_;
    int channel_;
    VUTheme theme_;
    QString caption_;
    QSizeF size_;
    std::function<double()> scale_;
    VUMeterFace::Layers layers_;
    QImage frame_;
    // Below one device pixel a unit: the bezel and scale at the canvas's
    // pixel size, for one lamp state and theme.
    struct Dial {
        QImage image;
        QImage glass;  // laid over the needle
        bool peak = false;
        VUTheme theme = VUTheme::green;
    } dial_;
    // The face of the last repaint asked for, and the device pixels a unit at the last paint.
    VUMeterFace::Face shown_;
    double pixels_ = 1;

    // Repaints when the needle's tip moved by a device pixel or the lamp changed.
    void follow();
};

}  // namespace quavel
