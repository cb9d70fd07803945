/*
 * Draws a caption whose size hint and painting share one font and one upper-cased text, so the
 * space asked for matches what is drawn.
 */
#include "UI/Kit/SectionLabel.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "UI/Kit/Theme.h"

namespace quavel {

SectionLabel::SectionLabel(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SectionLabel::setText(const QString& text) {
    text_ = text;
    // The size hint depends on the text, so the layout has to ask for it again; update() alone
    // would repaint in the old space.
    updateGeometry();
    update();
}

QFont SectionLabel::labelFont() {
    QFont font = Theme::label();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    return font;
}

QSize SectionLabel::sizeHint() const {
    const QFontMetricsF fm(labelFont());
    // Rounded up, since a truncated width could clip the last letter: 80.2 becomes 81.
    return QSize(int(std::ceil(fm.horizontalAdvance(shownText()))), int(std::ceil(fm.height())));
}

void SectionLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(labelFont());
    p.setPen(Theme::muted());
    p.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

}  // namespace quavel
