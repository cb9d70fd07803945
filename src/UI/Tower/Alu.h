#pragma once
// The tower's finish colours, and the greys its drawings are written in.

#include <QColor>

namespace quavel::Alu {

// Silk-screen text, knob pointers, fader cap lines, key symbols.
QColor ink();
// The displays' amber and the amber key lamps.
QColor amber();
// The deeper orange of the spectrum's top segments.
QColor amberHot();
// Pale display text.
QColor glassText();

// Grey g (red = green = blue) at opacity a.
inline QColor grey(double g, double a = 1.0) { return QColor::fromRgbF(float(g), float(g), float(g), float(a)); }
inline QColor black(double a) { return QColor::fromRgbF(0, 0, 0, float(a)); }
inline QColor white(double a) { return QColor::fromRgbF(1, 1, 1, float(a)); }
inline QColor rgb(double r, double g, double b, double a = 1.0) {
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}
// `c` at opacity a times its own.
inline QColor faded(QColor c, double a) {
    c.setAlphaF(float(c.alphaF() * a));
    return c;
}

}  // namespace quavel::Alu
