/*
 * Lays a title out for a given width in two steps: fontAt() picks the font, then shownAt() breaks
 * and cuts the text with it. fit() applies the result to the label, while heightForWidth() runs
 * the same steps without touching it, so the height promised to a layout matches what is shown at
 * that width. Changes to the text, limits, font or width all lead back to fit().
 */
#include "UI/Kit/FittedTitle.h"

#include <QEvent>
#include <QFontMetrics>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include "UI/Kit/TextFit.h"

namespace quavel {

FittedTitle::FittedTitle(int maxLines, QWidget* parent)
    : QLabel(parent), maxLines_(std::max(maxLines, 1)), base_(font()) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void FittedTitle::setFullText(const QString& text) {
    if (text == full_) return;
    full_ = text;
    setAccessibleName(full_);
    fit();
    updateGeometry();
}

void FittedTitle::setMaxLines(int lines) {
    lines = std::max(lines, 1);
    if (lines == maxLines_) return;
    maxLines_ = lines;
    fit();
    updateGeometry();
}

void FittedTitle::setMinScale(double scale) {
    scale = std::clamp(scale, 0.1, 1.0);
    if (scale == minScale_) return;
    minScale_ = scale;
    fit();
    updateGeometry();
}

// fit() sets a tooltip only on a cut title, so the tooltip doubles as the flag; setting one from
// outside would break this.
bool FittedTitle::isCut() const { return !toolTip().isEmpty(); }

int FittedTitle::room(int width) const {
    const QMargins m = contentsMargins();
    // At least 1, so that margins wider than the label never give a zero or negative width to fit
    // into.
    return std::max(width - m.left() - m.right() - 2 * margin(), 1);
}

QFont FittedTitle::fontAt(int width) const {
    QFont shown = base_;
    // A font set in points has a pixel size of -1 and is never stepped; nor is one asked for
    // before the label has a width.
    if (minScale_ >= 1.0 || base_.pixelSize() <= 0 || width <= 0) return shown;
    // Whole pixel steps down to the least size allowed, while the text does not fit.
    const int from = base_.pixelSize();
    const int to = std::max(1, int(std::ceil(from * minScale_)));
    // For 30 px at a scale of 0.75, 22.5 rounds up to 23, so 30 down to 23 are tried and the first
    // that fits wins; otherwise 23 stays and shownAt() cuts the text.
    for (int size = from; size >= to; --size) {
        shown.setPixelSize(size);
        if (TextFit::fits(full_, shown, room(width), maxLines_)) break;
    }
    return shown;
}

QString FittedTitle::shownAt(int width, const QFont& font) const {
    return TextFit::lines(full_, font, room(width), maxLines_);
}

int FittedTitle::textHeight(const QString& shown, const QFont& font) const {
    const QFontMetrics fm(font);
    const int lines = std::max<int>(1, int(shown.count(QLatin1Char('\n'))) + 1);
    const QMargins m = contentsMargins();
    // Three lines take one font height plus two line spacings: the leading counts only between
    // lines. An empty text still counts as one line.
    return fm.height() + (lines - 1) * fm.lineSpacing() + m.top() + m.bottom() + 2 * margin();
}

QSize FittedTitle::sizeHint() const {
    // As wide as the whole title on one line, as tall as it shows now.
    const QMargins m = contentsMargins();
    const int wide = QFontMetrics(base_).horizontalAdvance(full_.simplified()) + m.left() + m.right() + 2 * margin() + 1;
    return {wide, width() > 0 ? textHeight(text(), font()) : textHeight(full_, base_)};
}

QSize FittedTitle::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    const int few = QFontMetrics(font()).horizontalAdvance(QStringLiteral("Wi…")) + m.left() + m.right() + 2 * margin();
    return {few, textHeight(QString(), font())};
}

int FittedTitle::heightForWidth(int width) const {
    const QFont shown = fontAt(width);
    return textHeight(shownAt(width, shown), shown);
}

void FittedTitle::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

void FittedTitle::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // setFont() in fit() comes back here before it returns. Without the stepping_ check the
    // shrunken font would become the base, and the title could never grow back.
    if (event->type() == QEvent::FontChange && !stepping_) {
        base_ = font();
        fit();
        updateGeometry();
    }
}

void FittedTitle::fit() {
    const QFont stepped = fontAt(width());
    if (stepped != font()) {
        stepping_ = true;
        setFont(stepped);
        stepping_ = false;
        updateGeometry();
    }
    const QString shown = shownAt(width(), stepped);
    // Compared before setText() replaces the old text; a changed line count means a new height,
    // which the layout must hear of.
    const bool linesChanged = shown.count(QLatin1Char('\n')) != text().count(QLatin1Char('\n'));
    if (text() != shown) QLabel::setText(shown);
    // Lines break at spaces (or after a hyphen): the title is whole when only white space differs.
    const auto letters = [](QString s) { return s.remove(QRegularExpression(QStringLiteral("\\s"))); };
    const QString tip = letters(shown) == letters(full_) ? QString() : full_;
    if (toolTip() != tip) setToolTip(tip);
    if (linesChanged) updateGeometry();
}

}  // namespace quavel
