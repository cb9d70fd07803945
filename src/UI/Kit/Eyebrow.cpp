/*
 * Sets up a label's font and colour once; later captions change only the text.
 */
#include "UI/Kit/Eyebrow.h"

#include "UI/Kit/Fonts.h"
#include "UI/Kit/HomeStyle.h"

namespace quavel {

Eyebrow::Eyebrow(const QString& text, QWidget* parent) : QLabel(parent) {
    QFont font = Fonts::mono(12, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.9);
    setFont(font);
    setTextFormat(Qt::PlainText);
    // Changing a copy of the palette leaves its other colours as they were.
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, HomeStyle::copper());
    setPalette(pal);
    setCaption(text);
}

void Eyebrow::setCaption(const QString& text) { setText(text.toUpper()); }

}  // namespace quavel
