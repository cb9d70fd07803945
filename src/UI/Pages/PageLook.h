#pragma once
// The common look of the library screens: the page background in the
// theme's colour (following appearance changes), the 26-point heading, the
// muted secondary text, and their translated texts with grouped numbers.
// Main thread.

#include <QColor>
#include <QString>

#include "UI/Kit/FittedTitle.h"

#include <cstdint>
#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace quavel::PageLook {

inline constexpr int kPadding = 28;

// Fills the widget with Theme::bg, now and after every change of appearance.
void paintBackground(QWidget& widget);
// Makes `host` a scrolling page (vertical bar always shown) on the page
// background; returns the page's column, padded and spaced, which the caller
// fills (it stays at the top when short).
QVBoxLayout* scrollingColumn(QWidget& host, int spacing);
// The page heading: system font, 26 px, semibold, on one line cut with "…" when it is short of room.
FittedTitle* heading(const QString& text, QWidget* parent);
// Secondary text in Theme::muted (recoloured with the appearance).
QLabel* mutedLabel(const QString& text, QWidget* parent);
// Sets a label's text colour to a theme colour chosen again on every appearance change.
void tint(QLabel& label, QColor (*color)());
// An adaptive grid's columns for a content width: as many columns of at
// least `min` as fit with `gap` between them, each widened up to `max`.
struct Columns {
    int count = 1;
    int width = 0;
};
Columns columns(int contentWidth, int min, int max, int gap);
// Loc::translate as a QString.
QString loc(const char* key, const std::vector<std::string>& args = {});
// The count with the user's digit grouping.
std::string grouped(int64_t n);

}  // namespace quavel::PageLook
