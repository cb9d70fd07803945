/*
 * Shows a text cut to a number of lines, with a switch that opens and closes it. The label asks
 * its owner whether it is expanded each time it works out its height, so a change of state only
 * has to flip the flag and have the layouts measure again, which refresh does. Whether the switch
 * is offered depends on the character count and on the wrapping at the current width, so a resize
 * decides it anew.
 */
#include "UI/Pages/ReadMoreText.h"

#include <QLabel>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

#include "UI/Kit/Fonts.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Pages/PageLook.h"

namespace quavel {

namespace {

QFont bodyFont() { return Fonts::text(14); }

// A label that is only as tall as the lines it may show.
class ClippedLabel : public QLabel {
public:
    ClippedLabel(const QString& text, const ReadMoreText* owner, int lines, QWidget* parent)
        : QLabel(text, parent), owner_(owner), lines_(lines) {}
    int heightForWidth(int width) const override {
        const int whole = QLabel::heightForWidth(width);
        if (owner_->expanded()) return whole;
        // With 5 lines of spacing 20 the label stops at 100, while a text that needs only 60 keeps
        // 60.
        return std::min(whole, lines_ * fontMetrics().lineSpacing());
    }
    QSize sizeHint() const override {
        const QSize s = QLabel::sizeHint();
        return {s.width(), heightForWidth(width() > 0 ? width() : s.width())};
    }
    // The least width of 0 lets a layout make the label narrower than its text; the height is that
    // of the clipped text, measured at 400 when the label has no width.
    QSize minimumSizeHint() const override { return {0, heightForWidth(width() > 0 ? width() : 400)}; }

private:
    const ReadMoreText* owner_;
    int lines_;
};

}  // namespace

ReadMoreText::ReadMoreText(const QString& text, int lines, QWidget* parent)
    : QWidget(parent), text_(text), lines_(std::max(1, lines)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    body_ = new ClippedLabel(text, this, lines_, this);
    body_->setTextFormat(Qt::PlainText);
    body_->setWordWrap(true);
    body_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    body_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body_->setFont(bodyFont());
    QColor ink = HomeStyle::fg();
    ink.setAlphaF(0.9);
    QPalette pal = body_->palette();
    pal.setColor(QPalette::WindowText, ink);
    body_->setPalette(pal);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The new policy replaces the label's own, so it must carry this flag for the column to ask
    // heightForWidth as the width changes.
    policy.setHeightForWidth(true);
    body_->setSizePolicy(policy);
    column->addWidget(body_);

    toggle_ = new QPushButton(this);
    toggle_->setFlat(true);
    toggle_->setCursor(Qt::PointingHandCursor);
    QFont font = Fonts::mono(11, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    toggle_->setFont(font);
    toggle_->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; color: %1; }")
                               .arg(HomeStyle::amber().name()));
    // Only a click emits expandedChanged, after the new state is in place; a call to setExpanded
    // from code changes the view without a signal.
    connect(toggle_, &QPushButton::clicked, this, [this] {
        setExpanded(!expanded_);
        emit expandedChanged(expanded_);
    });
    column->addWidget(toggle_, 0, Qt::AlignLeft);
    refresh();
}

// The finder starts at 0 and returns -1 past the end, so the loop counts the ends of the clusters:
// a letter with a combining accent is 1, an empty text 0.
int ReadMoreText::characters(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0) ++count;
    return count;
}

// The limit itself still counts as short: for 5 lines, 300 characters do not pass and 301 do.
bool ReadMoreText::longByCount(const QString& text, int lines) { return characters(text) > lines * 60; }

int ReadMoreText::lineCount(int width) const {
    const int spacing = body_->fontMetrics().lineSpacing();
    // The qualified call skips ClippedLabel's override, whose height is capped while collapsed and
    // could never show more than lines_ lines. A height of 130 at spacing 20 gives 6.5, rounded up
    // to 7.
    return spacing > 0 ? int(std::ceil(double(static_cast<const QLabel*>(body_)->QLabel::heightForWidth(width)) / spacing)) : 0;
}

// The answer does not look at expanded_, so an opened text keeps the switch that closes it.
bool ReadMoreText::offersToggle() const {
    if (longByCount(text_, lines_)) return true;
    const int width = body_->width() > 0 ? body_->width() : 0;
    return width > 0 && lineCount(width) > lines_;
}

void ReadMoreText::setExpanded(bool expanded) {
    if (expanded_ == expanded) return;
    expanded_ = expanded;
    refresh();
}

void ReadMoreText::refresh() {
    toggle_->setText(PageLook::loc(expanded_ ? "LEER MENOS" : "LEER MÁS"));
    toggle_->setVisible(offersToggle());
    // The label's height depends on expanded_, so its cached hints must be dropped here; the
    // second call passes the change on to the layout that holds this widget.
    body_->updateGeometry();
    updateGeometry();
}

void ReadMoreText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A narrower width can wrap a text that is short by count past lines_, and a wider one can
    // bring it back.
    const bool offer = offersToggle();
    if (offer != toggle_->isVisible()) toggle_->setVisible(offer);
}

}  // namespace quavel
