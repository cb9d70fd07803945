#pragma once
// One album on the home page's shelves: a square cover with a caption,
// title, artist and track count below it. A click opens the album; while the
// pointer is over it a round play button in the cover's corner plays it and
// the shadow deepens; a right click opens the track menu for the album with
// the listen-later entry. Main thread.

#include <QWidget>

#include "UI/Pages/PageContext.h"

namespace quavel {

class ArtworkView;

class HomeAlbumCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPlaySize = 40;
    static constexpr int kPlayInset = 10;
    // Room kept around the cover for its shadow.
    static constexpr int kShadowMargin = 18;

    HomeAlbumCard(const PageContext& context, Album album, const QString& caption, int size,
                  QWidget* parent = nullptr);

    const Album& album() const { return album_; }
    bool hovered() const { return hover_; }
    // The play button's square, in the card's coordinates.
    QRect playRect() const;
    // "♪ 12".
    QString countText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    PageContext context_;
    Album album_;
    QString caption_;
    int size_;
    bool hover_ = false;
    ArtworkView* cover_;
    QWidget* play_;
};

}  // namespace quavel
