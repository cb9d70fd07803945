/*
 * Builds the plain widgets that the home page's cards are put together from, coloured through
 * palettes, and implements the gradient-filled text. The helpers hand back widgets owned by the
 * parent passed in, and the caller places them in a layout. GradientText paints itself and shrinks
 * its font at paint time, so its size hint remains that of the full-size text.
 */
#include "UI/Pages/HomeParts.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

#include "UI/Kit/FittedTitle.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/WebCard.h"
#include "UI/Pages/SideRow.h"

namespace quavel::HomeParts {

// The host must not have a layout yet, as a widget takes only one. Callers reach the card itself
// through the returned column's parentWidget().
QVBoxLayout* cardColumn(QWidget& host, int spacing) {
    auto* outer = new QVBoxLayout(&host);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new WebCard(34, &host);
    outer->addWidget(card);
    // The cast is unchecked and relies on WebCard installing a QVBoxLayout in its constructor.
    auto* column = static_cast<QVBoxLayout*>(card->layout());
    column->setSpacing(spacing);
    return column;
}

QWidget* rule(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette colours = line->palette();
    colours.setColor(QPalette::Window, HomeStyle::line());
    line->setPalette(colours);
    return line;
}

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    QPalette colours = l->palette();
    colours.setColor(QPalette::WindowText, color);
    l->setPalette(colours);
    return l;
}

FittedTitle* title(const QString& text, const QFont& font, int maxLines, double minScale, QWidget* parent) {
    auto* t = new FittedTitle(maxLines, parent);
    t->setFont(font);
    t->setMinScale(minScale);
    QPalette colours = t->palette();
    colours.setColor(QPalette::WindowText, HomeStyle::fg());
    t->setPalette(colours);
    t->setFullText(text);
    return t;
}

// Qt guesses whether a tooltip is markup. Wrapping it as rich text settles the guess, and escaping
// keeps the characters literal. Empty text stays empty, so that no blank tooltip appears.
QString plainTip(const QString& text) {
    return text.isEmpty() ? QString() : QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

SideRow* row(QWidget* parent) { return new SideRow(parent); }

void fillRow(SideRow& row, const std::vector<QWidget*>& items, int spacing) { row.fill(items, spacing); }

}  // namespace quavel::HomeParts

namespace quavel {

GradientText::GradientText(const QString& text, const QFont& font, Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent), text_(text), font_(font), alignment_(alignment) {
    // Drawn as a filled outline: the text reaches assistive tools by name.
    setAccessibleName(text_);
}

void GradientText::setText(const QString& text) {
    text_ = text;
    setAccessibleName(text_);
    updateGeometry();
    update();
}

QSize GradientText::sizeHint() const {
    const QFontMetrics fm(font_);
    return QSize(fm.horizontalAdvance(text_) + 4, fm.height());
}

// A minimum width of 0 lets a layout squeeze the text, which paintEvent then answers with a
// smaller font.
QSize GradientText::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void GradientText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Wider than the room, the text is drawn smaller (down to half its size) rather than cut.
    QFont font = font_;
    if (const double full = QFontMetricsF(font_).horizontalAdvance(text_); full > width() && full > 0)
        font.setPixelSize(std::max(1, int(font_.pixelSize() * std::max(0.5, width() / full))));
    const QFontMetricsF fm(font);
    const double w = fm.horizontalAdvance(text_);
    double x = 0;
    if (alignment_ & Qt::AlignHCenter) x = (width() - w) / 2;
    else if (alignment_ & Qt::AlignRight) x = width() - w;
    const QRectF box(x, 0, w, height());
    QPainterPath path;
    // Centres the line by its ascent and descent: with height 100, ascent 70 and descent 20 the
    // baseline is at 75, leaving 5 above and below.
    path.addText(x, (height() + fm.ascent() - fm.descent()) / 2, font, text_);
    p.fillPath(path, HomeStyle::grad(box));
}

}  // namespace quavel
