#pragma once
// What the tag sheets share: translated texts, labels that show outside
// data as plain text (a title from the web or a file never renders as rich
// text), symbol labels, capsule tags and the sheets' palette. Main thread.

#include <QColor>
#include <QString>

#include <string>
#include <vector>

class QDialog;
class QFont;
class QLabel;
class QWidget;

namespace quavel::TagSheetLook {

// Loc::translate as a QString.
QString loc(const char* key, const std::vector<std::string>& args = {});
QString text(const std::string& utf8);

// The system font at a pixel size and weight.
QFont sized(int px, int weight = 400);
// A plain-text label in the given colour (invalid: the palette's text).
QLabel* label(const QString& text, QWidget* parent, const QFont& font, QColor color = {});
// A symbol followed by text, in one colour.
QWidget* symbolLabel(const char* symbol, const QString& text, QColor color, const QFont& font, QWidget* parent);
// The text on a capsule filled with the colour at `opacity`.
QLabel* capsule(const QString& text, QColor color, double opacity, QWidget* parent);
// Sets a label's text and colour.
void setColoredText(QLabel& label, const QString& text, QColor color);

// Makes the sheet a fixed-size modal dialog drawn in the theme's colours.
void prepareSheet(QDialog& sheet, int width, int height, bool dark);

}  // namespace quavel::TagSheetLook
