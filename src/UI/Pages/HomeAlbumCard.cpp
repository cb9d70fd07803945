/*
 * Draws an album as a cover with four text lines below and opens or plays it on a click. The cover
 * and the play dot are child widgets that let the mouse through, so the card receives every click
 * and tells the two apart by position. hover_ links the events: it shows the dot, strengthens the
 * shadow and makes the dot's area clickable.
 */
#include "UI/Pages/HomeAlbumCard.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "Player/Player.h"
#include "UI/Kit/ArtworkView.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/Symbols.h"
#include "UI/Pages/AlbumTilePainter.h"

namespace quavel {
namespace {

constexpr int kSpacing = 5;
constexpr int kShadow = HomeAlbumCard::kShadowMargin;
constexpr int kCaption = 14, kTitle = 20, kArtist = 18, kCount = 14;

// The round play button over the cover's corner, shown while hovered.
class PlayDot : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(HomeStyle::grad(QRectF(rect())));
        p.drawEllipse(rect());
        const int s = 17;
        // The symbol sits one pixel right of the middle, because a triangle's weight lies to the
        // left of its box.
        p.drawPixmap(QRect(width() / 2 - s / 2 + 1, height() / 2 - s / 2, s, s),
                     Symbols::pixmap("play.fill", s, Qt::white, devicePixelRatioF()));
    }
};

}  // namespace

HomeAlbumCard::HomeAlbumCard(const PageContext& context, Album album, const QString& caption, int size,
                             QWidget* parent)
    : QWidget(parent), context_(context), album_(std::move(album)), caption_(caption), size_(size) {
    setObjectName(QStringLiteral("HomeAlbumCard"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    std::optional<Track> first;
    // An album without tracks leaves this empty, and the cover view is built without a track.
    if (!album_.tracks().empty()) first = album_.tracks().front();
    cover_ = new ArtworkView(first, 440, 12, this, context_.artwork);
    cover_->resize(size_, size_);
    cover_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The shadow is painted around the cover, so the cover sits inside a margin.
    cover_->move(kShadow, kShadow);
    // Created after the cover, so it is stacked above it.
    play_ = new PlayDot(this);
    play_->setGeometry(playRect());
    play_->setAttribute(Qt::WA_TransparentForMouseEvents);
    play_->hide();
    setFixedSize(sizeHint());
}

QSize HomeAlbumCard::sizeHint() const {
    // The four gaps are the one under the cover and the three between the lines. With line heights
    // of 14, 20, 18 and 14 the text adds 20 + 66 = 86 below the cover's area.
    return QSize(size_ + 2 * kShadow, size_ + 2 * kShadow + 4 * kSpacing + kCaption + kTitle + kArtist + kCount);
}

QRect HomeAlbumCard::playRect() const {
    // One value serves for x and y, since the cover is square and has the same margin on both
    // sides.
    const int edge = kShadow + size_ - kPlayInset - kPlaySize;
    return QRect(edge, edge, kPlaySize, kPlaySize);
}

QString HomeAlbumCard::countText() const { return QStringLiteral("♪ %1").arg(album_.tracks().size()); }

void HomeAlbumCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int blur = hover_ ? 18 : 8;
    const QImage& shadow = AlbumTilePainter::shadow(size_, 12, blur, 0.5);
    // The image starts 2 * blur up and left of the cover, 36 while hovered and 16 otherwise, then
    // drops by 10 or 4.
    p.drawImage(QPoint(kShadow - 2 * blur, kShadow - 2 * blur + (hover_ ? 10 : 4)), shadow);
    int y = kShadow + size_ + kSpacing;
    // Each call moves y down by its height and a gap, so the calls must keep the order and heights
    // that sizeHint adds up.
    auto line = [&](const QString& text, const QFont& font, const QColor& color, int height) {
        p.setFont(font);
        p.setPen(color);
        p.drawText(QRect(kShadow, y, size_, height), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(font).elidedText(text, Qt::ElideRight, size_));
        y += height + kSpacing;
    };
    QFont caption = Fonts::mono(10, QFont::DemiBold);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    line(caption_.toUpper(), caption, HomeStyle::copper(), kCaption);
    line(QString::fromStdString(album_.title()), Fonts::text(15, QFont::DemiBold), HomeStyle::fg(), kTitle);
    line(QString::fromStdString(album_.artist()), Fonts::text(13), HomeStyle::muted(), kArtist);
    QColor faint = HomeStyle::muted();
    faint.setAlphaF(0.8f);
    line(countText(), Fonts::mono(10), faint, kCount);
}

void HomeAlbumCard::enterEvent(QEnterEvent*) {
    hover_ = true;
    play_->show();
    update();
}

void HomeAlbumCard::leaveEvent(QEvent*) {
    hover_ = false;
    play_->hide();
    update();
}

void HomeAlbumCard::mouseReleaseEvent(QMouseEvent* event) {
    // A press that is dragged off the card and released outside does nothing.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    if (hover_ && playRect().contains(event->position().toPoint())) {
        context_.player->play(album_.tracks().toVector(), 0);
        return;
    }
    // Without a navigate hook a click on the card has no effect, while the play dot still works.
    if (context_.navigate) context_.navigate(album_);
}

void HomeAlbumCard::contextMenuEvent(QContextMenuEvent* event) {
    auto* menu = new QMenu(this);
    // popup returns at once, so the menu has to outlive this method and deletes itself when
    // closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    TrackActions::populate(*menu, album_.tracks().toVector(), context_.targets());
    TrackActions::addListenLater(*menu, album_, context_.targets());
    menu->popup(event->globalPos());
}

}  // namespace quavel
