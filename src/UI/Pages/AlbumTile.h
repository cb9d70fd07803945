#pragma once
// One album tile as a widget, for shelves and grids built of widgets: the
// grid's tile look (AlbumTilePainter) at a given width, its cover from a
// shared CoverCache. A click opens the album's page, the play button shown
// while the pointer is over it plays the album, a right click opens the
// album's track menu with the listen-later entry. Tab reaches it, Return
// opens the album's page and the menu key its menu. Drawn dark, as the album
// and artist pages it sits on are in either appearance. Main thread.

#include <QWidget>

#include "Records/Album.h"
#include "UI/Pages/PageContext.h"

namespace quavel {

class CoverCache;

class AlbumTile : public QWidget {
    Q_OBJECT
public:
    // width 0: as wide as its layout makes it. caption: up to two lines under the tile.
    AlbumTile(const PageContext& context, Album album, int width, CoverCache& covers, QWidget* parent = nullptr,
              QString caption = {});

    const Album& album() const { return album_; }
    QRect playRect() const;
    const QString& caption() const { return caption_; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    PageContext context_;
    Album album_;
    int width_;
    CoverCache& covers_;
    QString caption_;
    mutable int heightWidth_ = -1;  // the width the cached height is for
    mutable int height_ = 0;
    bool hover_ = false;
};

}  // namespace quavel
