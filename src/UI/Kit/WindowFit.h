#pragma once
// Every window of the program opens inside the available area of a screen:
// its size is the one it asks for, scaled down with its proportions kept
// where that does not fit, the minimum of its content is cut to the room there
// is, and its frame (title bar and borders included) lies on the screen. A
// saved frame comes back only while it still lies on a screen. A shown window
// that its content makes larger is moved back inside; what the user does to it
// through the window manager stays as they made it. Main thread.

#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>

#include <optional>

class QScreen;
class QString;
class QWidget;

namespace quavel::WindowFit {

// `wanted` scaled down, proportions kept, until it fits `room`; unchanged when it fits.
QSize scaled(QSize wanted, QSize room);
// `frame` moved, then cut, so that it lies inside `area`.
QRect inside(QRect frame, QRect area);
// The frame (decorations `frame` included) of a window whose content asks for
// `wanted` and needs `minimum`, opening in the available `area`: the content
// scaled into the room the decorations leave, never below `minimum`, centred
// on `centre` and moved inside `area`.
QRect placed(QSize wanted, QSize minimum, QRect area, QMargins frame, QPoint centre);
// Where a window saved with the content geometry `saved` comes back among the
// screens' available `areas`: on the first area its frame meets, moved (and
// scaled down) to lie inside; nothing when it meets none.
std::optional<QRect> restored(QRect saved, const QList<QRect>& areas, QMargins frame);

// The screen a new window opens on: the active window's, else the one under
// the pointer, else the primary screen.
QScreen* targetScreen();
// What the window manager adds around `window`'s content: nothing for a
// frameless window; else the frame of a decorated window of the program
// already on screen, or a usual title bar and border when there is none.
QMargins decorations(const QWidget* window);

// Gives `content` the minimum size its design asks for. A window opened
// through `open` lowers it by what the window would otherwise lack to fit.
void setMinimum(QWidget* content, QSize design);

// Sizes `window` (not yet shown) to `wanted` fitted into the room of the
// target screen (its parent's screen for a window with a parent), lowering
// the design minimums of its content where they do not fit, and centres its
// frame on that screen, or over its parent window. A window of fixed size
// keeps its size and is only placed. Once shown it is kept inside while the
// window manager places it and whenever the program makes it larger.
void open(QWidget* window, QSize wanted);
// The width a window needs for the window manager to show `title` whole in
// its title bar, beside the bar's buttons.
int widthForTitle(const QString& title);

// Gives `window` (not yet shown) the geometry `saved` when it still meets a
// screen's available area, moved (and scaled down, proportions kept) to lie
// inside it, and returns true; otherwise leaves it and returns false.
bool restore(QWidget* window, QRect saved);

}  // namespace quavel::WindowFit
