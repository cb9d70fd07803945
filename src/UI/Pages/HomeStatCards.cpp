/*
 * Lays out four counter cards in an adaptive grid and paints each card by hand. The constructor
 * measures the translated labels first, since the widest one decides the least width of all four
 * cards. Later setDigest passes the figures to the cards by position, and each card repaints only
 * if its text changed. A click on a card sends its stored target to AppNav.
 */
#include "UI/Pages/HomeStatCards.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <limits>

#include "Library/HomeDigest.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/GradientSymbol.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/TextFit.h"
#include "UI/Kit/WebCard.h"
#include "UI/Pages/AdaptiveGridLayout.h"
#include "UI/Pages/PageLook.h"

namespace quavel {
namespace {

constexpr int kPadding = 26;
constexpr int kMinWidth = 200;
// Comes to 52 + 44 + 4 + 16 = 116.
constexpr int kHeight = 2 * kPadding + 44 + 4 + 16;

// The texts begin at 26 + 44 + 16 = 86, and with 46 kept free at the right a card 200 wide leaves
// them 68.
constexpr int kTextLeft = kPadding + 44 + 16;
// Room right of the texts: the padding and the arrow.
constexpr int kTextRight = kPadding + 20;

// Measuring, wrapping and drawing must all use this one font, or the widths worked out in the
// constructor would not fit what is painted.
QFont captionFont() {
    QFont caption = Fonts::mono(11, QFont::DemiBold);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    return caption;
}

// Used both to measure the label and to draw it, so that the lines break at the same places.
constexpr int kLabelFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

const char* const kMinutesLabel = "Minutos de música";
const char* const kHoursLabel = "Horas de música";

// The least width at which `text` takes two lines at most, broken between words.
int twoLineWidth(const QString& text, const QFontMetrics& fm) {
    // Starts from the width on one line, which is also the answer for a single word, then tries
    // each break and takes the wider half as its cost. For "MINUTOS DE MÚSICA", if "MINUTOS" | "DE
    // MÚSICA" needs 90 and "MINUTOS DE" | "MÚSICA" needs 100, the result is 90.
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    int least = fm.horizontalAdvance(text);
    for (qsizetype k = 1; k < words.size(); ++k)
        least = std::min(least, std::max(fm.horizontalAdvance(words.mid(0, k).join(QLatin1Char(' '))),
                                         fm.horizontalAdvance(words.mid(k).join(QLatin1Char(' ')))));
    return least;
}

}  // namespace

HomeStatCards::HomeStatCards(AppNav& nav, QWidget* parent) : QWidget(parent) {
    // A card is never so narrow that a label, in this session's language,
    // needs more than two lines (the music counter's two labels included).
    const QFontMetrics cm(captionFont());
    int least = kMinWidth;
    // Measured in upper case, as the labels are drawn, with 4 to spare. A two-line width of 90
    // asks for 86 + 90 + 4 + 46 = 226, which then replaces the 200.
    for (const char* label : {"Artistas", "Álbumes", "Pistas", kMinutesLabel, kHoursLabel})
        least = std::max(least, kTextLeft + twoLineWidth(PageLook::loc(label).toUpper(), cm) + 4 + kTextRight);
    // Four a row where they fit at their least width, else two, else one.
    auto* row = new AdaptiveGridLayout(least, std::numeric_limits<int>::max(), 18, 18, this);
    row->setEvenRows(true);
    using K = SidebarItem::Kind;
    // The order is a contract with setDigest, which fills the cards by index, and there must be as
    // many rows here as cards_ has places.
    const struct {
        const char* symbol;
        const char* label;
        K target;
    } specs[] = {{"music.mic", "Artistas", K::artists},
                 {"opticaldisc", "Álbumes", K::albums},
                 {"music.note", "Pistas", K::tracks},
                 {"clock", kMinutesLabel, K::tracks}};
    for (size_t i = 0; i < cards_.size(); ++i) {
        auto* frame = new WebCard(0, this);
        frame->layout()->setContentsMargins(0, 0, 0, 0);
        cards_[i] = new HomeStatCard(specs[i].symbol, PageLook::loc(specs[i].label), SidebarItem(specs[i].target),
                                     nav, frame);
        // Raises the 200 that the card's constructor set to the width measured above.
        cards_[i]->setMinimumWidth(least);
        frame->layout()->addWidget(cards_[i]);
        row->addWidget(frame);
    }
}

void HomeStatCards::setDigest(const HomeDigest& d) {
    cards_[0]->setValue(d.artists);
    cards_[1]->setValue(d.albums);
    cards_[2]->setValue(d.tracks);
    // The value and its unit come from the same digest field and are set together, so a number of
    // hours does not stay under the label for minutes.
    cards_[3]->setValue(d.music.value);
    cards_[3]->setLabel(PageLook::loc(d.music.inMinutes ? kMinutesLabel : kHoursLabel));
}

// The card keeps the `symbol` pointer and the `nav` reference, not copies, so both must outlive
// it; the string literals in the table above do.
HomeStatCard::HomeStatCard(const char* symbol, const QString& label, SidebarItem target, AppNav& nav, QWidget* parent)
    : QWidget(parent), symbol_(symbol), label_(label), target_(target), nav_(nav) {
    setCursor(Qt::PointingHandCursor);
    setToolTip(PageLook::loc("Abrir %@", {label.toStdString()}));
    setFixedHeight(kHeight);
    setMinimumWidth(kMinWidth);
}

void HomeStatCard::setLabel(const QString& label) {
    if (label == label_) return;
    label_ = label;
    setToolTip(PageLook::loc("Abrir %@", {label.toStdString()}));
    update();
}

void HomeStatCard::setValue(int64_t value) {
    // Compares the grouped text, which is what gets painted, so an unchanged figure costs no
    // repaint.
    const QString text = QString::fromStdString(PageLook::grouped(value));
    if (text == value_) return;
    value_ = text;
    update();
}

QString HomeStatCard::shownLabel() const {
    // Uses the same width as paintEvent. Upper case is applied only here, so label_ stays as it
    // was given and setLabel can compare against it.
    return TextFit::lines(label_.toUpper(), captionFont(), width() - kTextLeft - kTextRight, 2);
}

void HomeStatCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double dpr = devicePixelRatioF();
    const int mid = height() / 2;
    // The symbol, 28 wide, sits in the middle of a space of 44: 8 + 28 + 8.
    p.drawPixmap(QRect(kPadding + 8, mid - 14, 28, 28), gradientSymbol(symbol_, 28, dpr));
    const int x = kTextLeft;
    QFont number = Fonts::text(36, QFont::Black);
    number.setLetterSpacing(QFont::AbsoluteSpacing, -0.8);
    const QFont caption = captionFont();
    const QFontMetrics nm(number), cm(caption);
    const int textWidth = width() - x - kTextRight;
    // The label takes a second line rather than lose its end.
    const QString label = shownLabel();
    // The rectangle is four lines high, more than the two that shownLabel allows, so the result is
    // the height the label really takes.
    const int labelHeight = cm.boundingRect(QRect(0, 0, textWidth, 4 * cm.height()), kLabelFlags, label).height();
    // Centres number, gap and label as one block. With a number 44 high and a label of 28, the
    // block is 76 high and starts 38 above the middle, so a second label line moves the number up.
    const int top = mid - (nm.height() + 4 + labelHeight) / 2;
    p.setFont(number);
    p.setPen(HomeStyle::fg());
    p.drawText(QRect(x, top, textWidth, nm.height()), Qt::AlignLeft | Qt::AlignVCenter, value_);
    p.setFont(caption);
    p.setPen(HomeStyle::muted());
    p.drawText(QRect(x, top + nm.height() + 4, textWidth, labelHeight), kLabelFlags, label);
    QColor arrow = HomeStyle::muted();
    arrow.setAlphaF(0.7f);
    // The arrow starts 39 from the right edge and the texts end at 46, which leaves a gap of 7.
    p.drawPixmap(QRect(width() - kPadding - 13, mid - 7, 13, 13), Symbols::pixmap("arrow.up.right", 13, arrow, dpr));
}

void HomeStatCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) nav_.setRequest(target_);
}

}  // namespace quavel
