#pragma once
// The sign of the keyboard's focus: a control the keyboard moved to (a text
// field also when clicked) wears a 2 px ring in the accent colour around its
// edge, as the desktop's focus ring. The program's style draws it on the
// controls it draws; a control that paints itself draws it through `paint`,
// and a scroll area without a frame to hold it wears it over its edge. A
// page that scrolls shows the control the keyboard moves to. Main thread.

#include <QColor>

class QAbstractScrollArea;
class QPainter;
class QPalette;
class QRect;
class QScrollArea;
class QStyleOption;
class QWidget;

namespace quavel::FocusRing {

// Whether `option` is of a control the keyboard is on: moved there by the
// keyboard, or, with `anyFocus` (a text field), however it got there.
bool keyboardOn(const QStyleOption& option, bool anyFocus = false);
// Whether the keyboard moved to `control`, which has the focus.
bool keyboardOn(const QWidget& control);

// The ring's colour: the accent, or the window's text where the accent would
// not tell (on a default button, which already wears an accent outline, and
// on a control filled with a colour close to the accent).
QColor colour(const QPalette& palette, bool isDefault = false);

// The ring, inside `rect` (a widget draws nothing outside itself), its corners
// rounded by `radius`: a capsule's ring follows the capsule.
void paint(QPainter* painter, const QRect& rect, const QColor& colour, double radius = 4);
// The ring around `control`, which paints itself, while the keyboard is on it.
void paint(QPainter& painter, const QWidget& control, double radius = 4);

// Shows the ring over the edge of `control` while the keyboard is on it, above
// what it holds: a scroll area without a frame wide enough to hold the ring
// (its view would cover it), a link whose picture fills it.
void showOver(QWidget& control, double radius = 4);

// Scrolls `area` to show a control inside it as the keyboard moves there,
// from wherever it comes (the area scrolls by itself only for a Tab pressed
// inside it).
void keepInView(QScrollArea& area);

}  // namespace quavel::FocusRing
