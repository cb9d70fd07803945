#include "UI/Kit/FittedTitle.h"

#include <QEvent>
#include <QFontMetrics>
#include <QRegularExpression>

#include <algorithm>

#include "UI/Kit/TextFit.h"

namespace quavel {

FittedTitle::FittedTitle(int maxLines, QWidget* parent) : QLabel(parent), maxLines_(std::max(maxLines, 1)) {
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

bool FittedTitle::isCut() const { return !toolTip().isEmpty(); }

QString FittedTitle::shownAt(int width) const {
    const QMargins m = contentsMargins();
    const int room = width - m.left() - m.right() - 2 * margin();
    return TextFit::lines(full_, font(), std::max(room, 1), maxLines_);
}

int FittedTitle::textHeight(const QString& shown) const {
    const QFontMetrics fm(font());
    const int lines = std::max<int>(1, int(shown.count(QLatin1Char('\n'))) + 1);
    const QMargins m = contentsMargins();
    return fm.height() + (lines - 1) * fm.lineSpacing() + m.top() + m.bottom() + 2 * margin();
}

QSize FittedTitle::sizeHint() const {
    // As wide as the whole title on one line, as tall as it shows now.
    const QMargins m = contentsMargins();
    const int wide = QFontMetrics(font()).horizontalAdvance(full_.simplified()) + m.left() + m.right() + 2 * margin() + 1;
    return {wide, textHeight(width() > 0 ? text() : full_)};
}

QSize FittedTitle::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    const int few = QFontMetrics(font()).horizontalAdvance(QStringLiteral("Wi…")) + m.left() + m.right() + 2 * margin();
    return {few, textHeight(QString())};
}

int FittedTitle::heightForWidth(int width) const { return textHeight(shownAt(width)); }

void FittedTitle::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

void FittedTitle::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        fit();
        updateGeometry();
    }
}

void FittedTitle::fit() {
    const QString shown = shownAt(width());
    const bool linesChanged = shown.count(QLatin1Char('\n')) != text().count(QLatin1Char('\n'));
    if (text() != shown) QLabel::setText(shown);
    // Lines break at spaces (or after a hyphen): the title is whole when only white space differs.
    const auto letters = [](QString s) { return s.remove(QRegularExpression(QStringLiteral("\\s"))); };
    const QString tip = letters(shown) == letters(full_) ? QString() : full_;
    if (toolTip() != tip) setToolTip(tip);
    if (linesChanged) updateGeometry();
}

}  // namespace quavel
