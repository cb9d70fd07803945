/*
 * Keeps the whole text and the base font apart from what the label shows, and derives the shown
 * font, text and tooltip from them in fit(). A new text, a new base font or a resize runs it
 * again, so each fit starts from full size and a widened label grows back.
 */
#include "UI/Kit/ElidedLabel.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace quavel {

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, double minScale, QWidget* parent)
    : QLabel(parent), mode_(mode), minScale_(std::clamp(minScale, 0.1, 1.0)), base_(font()) {
    setTextFormat(Qt::PlainText);
    // Ignored lets a layout give the label any width, however long the text is.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::setFullText(const QString& text) {
    if (text == full_) return;
    full_ = text;
    fit();
}

void ElidedLabel::setBaseFont(const QFont& font) {
    base_ = font;
    fit();
    updateGeometry();
}

QSize ElidedLabel::minimumSizeHint() const { return {1, QFontMetrics(base_).height()}; }

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics fm(base_);
    return {fm.horizontalAdvance(full_) + 2, fm.height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

void ElidedLabel::fit() {
    const double room = std::max(width(), 1);
    QFont shown = base_;
    if (minScale_ < 1.0 && base_.pixelSize() > 0) {
        // Whole pixel steps down to the smallest size allowed.
        const int from = base_.pixelSize();
        const int to = std::max(1, int(std::ceil(from * minScale_)));
        // With a base of 15 px and a scale of 0.75, 11.25 rounds up to 12, so 15, 14, 13 and 12
        // are tried. If none fits, 12 stays and the text is cut.
        for (int size = from; size >= to; --size) {
            shown.setPixelSize(size);
            if (QFontMetricsF(shown).horizontalAdvance(full_) <= room) break;
        }
    }
    if (font() != shown) setFont(shown);
    const QString cut = QFontMetricsF(shown).elidedText(full_, mode_, room);
    if (text() != cut) setText(cut);
    const QString tip = cut == full_ ? QString() : full_.toHtmlEscaped();
    if (toolTip() != tip) setToolTip(tip);
}

}  // namespace quavel
