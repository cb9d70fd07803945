#pragma once
// One analogue VU meter: a lit dial scaled −20 … +3 VU (linear in amplitude),
// a red zone above 0 VU, a percentage scale, a caption, a channel label, a
// peak lamp and a needle, in a bezel, keeping 1.75 : 1 inside the space
// offered. It keeps no state and no timer: the owner passes the needle
// (1.0 = 0 VU) and the lamp on every change. Main thread.

#include <QColor>
#include <QString>
#include <QWidget>

#include "UI/Meters/MeterLayer.h"
#include "UI/Meters/VUTheme.h"

class QPainter;

namespace quavel {

class VUMeterFace : public QWidget {
    Q_OBJECT
public:
    static constexpr double vMin = 0.1;                  // −20 VU
    static constexpr double vMax = 1.4125375446227544;   // +3 VU
    static constexpr double kAspect = 1.75;
    static constexpr double kHalfSpanDegrees = 48;

    struct Colors {
        QColor faceCenter, faceEdge, red, needle, ink;
    };
    static Colors colors(VUTheme theme);

    // Angle of amplitude v on the scale, degrees from the vertical (right positive).
    static double scaleAngle(double v);
    // Angle of the needle for a deflection: rests at −50.88°, pins at +53.76°.
    static double needleAngle(double deflection);

    struct Face {
        double deflection = 0;
        QString channel;
        VUTheme theme = VUTheme::green;
        bool peak = false;
        QString caption = QStringLiteral("VU");
    };
    // Whether the needle's tip moves by at least a device pixel from one
    // deflection to another on a meter fitted into `bounds` (logical units,
    // `pixels` device pixels each). Always true while `bounds` is empty.
    static bool needleMoved(double from, double to, const QRectF& bounds, double pixels);
    // Where the needle and its shadow fall for a deflection, in `bounds`.
    static QRectF needleArea(const QRectF& bounds, double deflection);

    // Draws the bezel and dial fitted into `bounds`.
    static void paint(QPainter& p, const QRectF& bounds, const Face& face);
    // The dial alone on a canvas of w × h: the scale with its texts and
    // lamp, then the needle under the glass.
    static void paintDial(QPainter& p, double w, double h, const Face& face);
    static void paintScale(QPainter& p, double w, double h, const Face& face);
    static void paintNeedle(QPainter& p, double w, double h, const Face& face);
    // The needle alone (paintNeedle() lays the glass over it) clipped to
    // the dial's window `canvas`, a rounded rectangle whose corners it never
    // reaches, by rectangles: a frame rasterises no clipping mask.
    static void paintBareNeedle(QPainter& p, const QRectF& canvas, const Face& face);
    // The glass over the needle, clipped to the dial's window.
    static void paintGlass(QPainter& p, const QRectF& canvas);

    // Paints as paint() does, keeping the bezel and scale for each lamp
    // state and the glass as pictures so that a frame draws only the needle.
    struct Layers {
        MeterLayer dial[2];  // lamp off, lamp on
        MeterLayer glass;
        void paint(QPainter& p, const QRectF& bounds, const Face& face);
        void drop();
    };

    explicit VUMeterFace(QString channel, QWidget* parent = nullptr);

    void setDeflection(double deflection);
    void setPeak(bool peak);
    void setTheme(VUTheme theme);
    const Face& face() const { return face_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override { return {302, 172}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent*) override;

private:
    Face face_;
    Layers layers_;
};

}  // namespace quavel
