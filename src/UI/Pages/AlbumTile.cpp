/*
 * Shows one album as a widget that paints itself through AlbumTilePainter and turns clicks, Return
 * and the menu key into playing, navigating or a track menu by way of its PageContext. Painting
 * and hit testing build the same tile rectangle from the widget's width, so the play button is
 * clicked where it is drawn. Each paint asks the shared cache for the cover, and the cache's ready
 * signal brings the next paint. A caption hangs below the tile and adds to the widget's height.
 */
#include "UI/Pages/AlbumTile.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "Player/Player.h"
#include "UI/Kit/FocusRing.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/TextFit.h"
#include "UI/Pages/AlbumTilePainter.h"
#include "UI/Pages/CoverCache.h"
#include "UI/Pages/TrackActions.h"

namespace quavel {

namespace {

QFont captionFont() { return Fonts::mono(10); }
constexpr int kCaptionGap = 4;

}  // namespace

AlbumTile::AlbumTile(const PageContext& context, Album album, int width, CoverCache& covers, QWidget* parent,
                     QString caption)
    : QWidget(parent), context_(context), album_(std::move(album)), width_(width), covers_(covers),
      caption_(std::move(caption)) {
    setObjectName(QStringLiteral("albumTile"));
    setAccessibleName(QString::fromStdString(album_.title()));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    if (width_ > 0) {
        // sizeHint() runs heightForWidth(), so width_ and caption_ must be set by now.
        setFixedSize(sizeHint());
    } else {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // The signal names an album by its id, so tiles of other albums on the same cache are not
    // repainted.
    connect(&covers_, &CoverCache::coverReady, this, [this](const std::string& key) {
        if (key == album_.id()) update();
    });
}

QSize AlbumTile::sizeHint() const {
    const int w = width_ > 0 ? width_ : 196;
    return {w, heightForWidth(w)};
}

// The painter's height plus the wrapped caption, capped at two lines: a width of 196 gives 246
// without a caption. Remembering one width is enough because caption_ does not change after
// construction.
int AlbumTile::heightForWidth(int width) const {
    // Layouts ask again and again while they settle.
    if (width == heightWidth_) return height_;
    int h = AlbumTilePainter::height(width);
    if (!caption_.isEmpty()) {
        const QFontMetrics m(captionFont());
        const QRect text = m.boundingRect(QRect(0, 0, width, 1000), Qt::TextWordWrap, caption_);
        h += kCaptionGap + std::min(text.height(), 2 * m.lineSpacing());
    }
    heightWidth_ = width;
    height_ = h;
    return h;
}

QRect AlbumTile::playRect() const { return AlbumTilePainter::playRect(QRect(0, 0, width(), AlbumTilePainter::height(width()))); }

void AlbumTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    AlbumTilePainter::Look look;
    look.album = &album_;
    look.hover = hover_;
    look.dark = true;  // shelves of the album and artist pages, dark in either appearance
    // front() needs a track; an album without tracks gets the painter's placeholder. The size is
    // asked for in device pixels: a width of 196 at a ratio of 2 asks for 392.
    if (!album_.tracks().empty())
        look.cover = covers_.cover(album_.tracks().front(), int(width() * devicePixelRatioF()));
    const QRect tile(0, 0, width(), AlbumTilePainter::height(width()));
    AlbumTilePainter::paint(p, tile, look);
    if (hasFocus() && FocusRing::keyboardOn(*this))
        FocusRing::paint(&p, tile, FocusRing::colour(window()->palette()), 12);
    if (!caption_.isEmpty()) {
        const QFontMetrics m(captionFont());
        p.setFont(captionFont());
        p.setPen(HomeStyle::copper());
        const QRect box(0, tile.bottom() + 1 + kCaptionGap, width(), 2 * m.lineSpacing());
        p.drawText(box, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                   TextFit::lines(caption_, captionFont(), width(), 2));
    }
}

void AlbumTile::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void AlbumTile::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

void AlbumTile::mouseReleaseEvent(QMouseEvent* event) {
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so a
    // press dragged off the tile does nothing.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    if (playRect().contains(event->position().toPoint())) {
        // The play button plays the album and opens nothing.
        context_.player->play(album_.tracks().toVector(), 0);
        return;
    }
    if (context_.navigate) context_.navigate(album_);
}

void AlbumTile::keyPressEvent(QKeyEvent* event) {
    // A held Return opens the page once; its repeats go to the base class like other keys.
    if ((event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) || event->isAutoRepeat())
        return QWidget::keyPressEvent(event);
    if (context_.navigate) context_.navigate(album_);
}

void AlbumTile::contextMenuEvent(QContextMenuEvent* event) {
    // popup() returns at once, so the menu lives on the heap and deletes itself when it closes.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const TrackActionTargets targets = context_.targets();
    TrackActions::populate(*menu, album_.tracks().toVector(), targets);
    TrackActions::addListenLater(*menu, album_, targets);
    // The menu key has no pointer position to offer; half the width in both directions is the
    // middle of the square cover.
    menu->popup(event->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(QPoint(width() / 2, width() / 2))
                                                               : event->globalPos());
}

}  // namespace quavel
