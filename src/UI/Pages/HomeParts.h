#pragma once
// Small pieces the home page's cards share: the hairline rule, a plain-text
// label in a font and colour, a text filled with the page gradient, and a
// horizontal row of widgets that scrolls sideways without scroll bars.
// Main thread.

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <vector>

class QLabel;
class QVBoxLayout;

namespace quavel {
class FittedTitle;
class SideRow;
}

namespace quavel::HomeParts {

// Fills `host` with a WebCard padded 34 and returns the card's column, with
// `spacing` between its items.
QVBoxLayout* cardColumn(QWidget& host, int spacing);
// A full-width rule, 1 px high, in HomeStyle::line.
QWidget* rule(QWidget* parent);
// A plain-text label (tag texts are never read as markup).
QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent);
// A title in `font` and HomeStyle::fg, in up to `maxLines` lines, its font
// stepping down to `minScale` of its size before the last line is cut with "…".
FittedTitle* title(const QString& text, const QFont& font, int maxLines, double minScale, QWidget* parent);
// A tooltip that shows `text` as it stands, markup characters included.
QString plainTip(const QString& text);
// A sideways-scrolling row without scroll bars, as high as its content (SideRow).
SideRow* row(QWidget* parent);
// Replaces the row's content with `items` side by side, `spacing` apart, aligned top.
void fillRow(SideRow& row, const std::vector<QWidget*>& items, int spacing);

}  // namespace quavel::HomeParts

namespace quavel {

// A line of text filled with HomeStyle::grad across the text's width.
class GradientText : public QWidget {
    Q_OBJECT
public:
    GradientText(const QString& text, const QFont& font, Qt::Alignment alignment, QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    QFont font_;
    Qt::Alignment alignment_;
};

}  // namespace quavel
