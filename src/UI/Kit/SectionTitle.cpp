#include "UI/Kit/SectionTitle.h"

#include <QLabel>
#include <QVBoxLayout>

#include "UI/Kit/Eyebrow.h"
#include "UI/Kit/Fonts.h"

namespace quavel {

SectionTitle::SectionTitle(const QString& eyebrow, const QString& title, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    eyebrow_ = new Eyebrow(eyebrow, this);
    title_ = new QLabel(title, this);
    QFont font = Fonts::text(32, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.6);
    title_->setFont(font);
    title_->setTextFormat(Qt::PlainText);
    // On a narrow page a long title wraps rather than widening the page.
    title_->setWordWrap(true);
    column->addWidget(eyebrow_);
    column->addWidget(title_);
}

}  // namespace quavel
