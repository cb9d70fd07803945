#pragma once
// The album page's actions: play, shuffle, add to the queue, listen later
// (saved or not), and the more-menu with play next, radio, add to a playlist
// and, for this computer's library, the tag sheets and showing the first file
// in the file manager. Main thread.

#include <QWidget>

#include "Records/Album.h"
#include "UI/Pages/PageContext.h"

class QMenu;
class QPushButton;

namespace quavel {

class ListenLater;

class AlbumActionBar : public QWidget {
    Q_OBJECT
public:
    // page: where the tag sheets open.
    AlbumActionBar(const PageContext& context, Album album, ListenLater& later, QWidget* page, QWidget* parent = nullptr);

    QPushButton* playButton() const { return play_; }
    QPushButton* shuffleButton() const { return shuffle_; }
    QPushButton* queueButton() const { return queue_; }
    QPushButton* laterButton() const { return laterButton_; }
    QPushButton* moreButton() const { return more_; }
    // A new more-menu as it opens now (the caller owns it).
    QMenu* moreMenu(QWidget* parent) const;
    // Shows whether the album is saved for later.
    void followLater();

private:
    PageContext context_;
    Album album_;
    ListenLater& later_;
    QWidget* page_;
    QPushButton* play_;
    QPushButton* shuffle_;
    QPushButton* queue_;
    QPushButton* laterButton_;
    QPushButton* more_;
};

}  // namespace quavel
