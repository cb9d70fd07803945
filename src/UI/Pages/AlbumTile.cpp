#include "UI/Pages/AlbumTile.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "Player/Player.h"
#include "UI/Pages/AlbumTilePainter.h"
#include "UI/Pages/CoverCache.h"
#include "UI/Pages/TrackActions.h"

namespace quavel {

AlbumTile::AlbumTile(const PageContext& context, Album album, int width, CoverCache& covers, QWidget* parent)
    : QWidget(parent), context_(context), album_(std::move(album)), width_(width), covers_(covers) {
    setObjectName(QStringLiteral("albumTile"));
    setAccessibleName(QString::fromStdString(album_.title()));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    connect(&covers_, &CoverCache::coverReady, this, [this](const std::string& key) {
        if (key == album_.id()) update();
    });
}

QSize AlbumTile::sizeHint() const { return {width_, AlbumTilePainter::height(width_)}; }

QRect AlbumTile::playRect() const { return AlbumTilePainter::playRect(rect()); }

void AlbumTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    AlbumTilePainter::Look look;
    look.album = &album_;
    look.hover = hover_;
    if (!album_.tracks().empty())
        look.cover = covers_.cover(album_.tracks().front(), int(width_ * devicePixelRatioF()));
    AlbumTilePainter::paint(p, rect(), look);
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
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    if (playRect().contains(event->position().toPoint())) {
        // The play button plays the album and opens nothing.
        context_.player->play(album_.tracks().toVector(), 0);
        return;
    }
    if (context_.navigate) context_.navigate(album_);
}

void AlbumTile::contextMenuEvent(QContextMenuEvent* event) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const TrackActionTargets targets = context_.targets();
    TrackActions::populate(*menu, album_.tracks().toVector(), targets);
    TrackActions::addListenLater(*menu, album_, targets);
    menu->popup(event->globalPos());
}

}  // namespace quavel
