/*
 * Mirrors the player's last error into a floating card. The player's change signal leads to a
 * comparison with the copy kept here, and only a different text refills the labels, places the
 * card and raises it. Dismissing runs the other way: the button clears the error in the player,
 * and the card hides when the change comes back through the signal. The card's geometry is derived
 * from the parent's rectangle, so it has to be placed again when the parent is resized.
 */
#include "UI/Shell/ErrorBanner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include "Player/Player.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"

namespace quavel {

ErrorBanner::ErrorBanner(Player& player, QWidget* parent)
    : QWidget(parent),
      player_(player),
      message_(new QLabel(this)),
      detail_(new QLabel(this)),
      close_(new QToolButton(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(Symbols::pixmap("exclamationmark.triangle.fill", 18, Theme::warn(), devicePixelRatioF()));
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    message_->setWordWrap(true);
    message_->setFont(Fonts::text(13));
    // Plain text keeps markup characters in an error, such as "<", from being read as rich text.
    message_->setTextFormat(Qt::PlainText);
    detail_->setFont(Fonts::text(11));
    detail_->setTextFormat(Qt::PlainText);
    detail_->setWordWrap(true);
    detail_->setForegroundRole(QPalette::PlaceholderText);  // muted
    detail_->hide();
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(message_);
    texts->addWidget(detail_);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    close_->setAutoRaise(true);
    close_->setIcon(Symbols::icon("xmark", ThemePalette::muted, 14));
    close_->setObjectName(QStringLiteral("errorBannerClose"));
    connect(close_, &QToolButton::clicked, this, &ErrorBanner::close);
    row->addWidget(close_, 0, Qt::AlignVCenter);
    setAttribute(Qt::WA_TranslucentBackground);
    // Needed before the first follow(): with no error to tell, that call returns early and would
    // leave the card's visibility untouched.
    hide();
    connect(&player_, &Player::changed, this, &ErrorBanner::follow);
    follow();
}

ErrorBanner::~ErrorBanner() = default;

QString ErrorBanner::messageText() const { return message_->text(); }

// isHidden() reflects the label's own flag, so the answer holds even while the window is not on
// screen.
QString ErrorBanner::detailText() const { return detail_->isHidden() ? QString() : detail_->text(); }

// Cuts at the first line break: "Cannot open\ncode 5\n  retry" gives "Cannot open" and "code 5
// retry", as simplified() folds breaks and runs of spaces into single spaces.
std::pair<QString, QString> ErrorBanner::parts() const {
    if (!shown_) return {};
    const QString all = QString::fromStdString(*shown_);
    const qsizetype cut = all.indexOf(QLatin1Char('\n'));
    if (cut < 0) return {all, QString()};
    return {all.left(cut), all.mid(cut + 1).simplified()};
}

void ErrorBanner::close() { player_.setLastError(std::nullopt); }

void ErrorBanner::follow() {
    // A wait ends by itself: it cannot be dismissed.
    close_->setVisible(!player_.waitsForOutput());
    // The close button is updated before this comparison because a wait can begin or end while the
    // text stays the same.
    const auto& error = player_.lastError();
    if (error == shown_) return;
    shown_ = error;
    if (!shown_) {
        hide();
        return;
    }
    const auto [message, detail] = parts();
    message_->setText(message);
    detail_->setText(detail);
    detail_->setVisible(!detail.isEmpty());
    if (parentWidget()) place(parentWidget()->rect());
    show();
    raise();
}

void ErrorBanner::place(const QRect& area) {
    // As tall as the text wrapped at the card's width needs.
    const int width = std::min(kMaxWidth, area.width());
    // The labels may just have changed, so the layout is brought up to date before it is measured.
    layout()->activate();
    int height = std::max(layout()->totalHeightForWidth(width), layout()->totalMinimumSize().height());
    // A text taller than the window still leaves the card inside it.
    if (area.height() > kTopGap) height = std::min(height, area.height() - kTopGap);
    // Centres the card: an area 1000 wide gives a width of 620 and a left margin of 190.
    setGeometry(area.x() + (area.width() - width) / 2, area.y() + kTopGap, width, height);
}

void ErrorBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half-pixel inset centres the 1-pixel outline on whole pixels, so the widget's edge does
    // not clip it.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(card, Theme::panelHi());
    p.setPen(QPen(Theme::line(), 1));
    p.drawPath(card);
}

}  // namespace quavel
