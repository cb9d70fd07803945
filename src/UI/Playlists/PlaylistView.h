#pragma once
// The page of one playlist: its name, the count and total time of its
// playable tracks, how many entries are not available, "Aleatorio" and
// "Reproducir"; below, its entries, which the user drags to a new place,
// deletes with the Delete key, double-clicks to play from, or acts on through
// a menu. A playlist deleted while shown turns the page into a notice.
// It follows the store, the library and the player: the player's changes
// repaint only the rows whose current mark moves. Main thread.

#include <QWidget>

#include "Records/Uuid.h"
#include "UI/Pages/PageContext.h"

class QLabel;
class QListView;
class QMenu;
class QPushButton;
class QStackedWidget;

namespace quavel {

class FittedTitle;
class PlaylistPageModel;
class PlaylistStore;

class PlaylistView : public QWidget {
    Q_OBJECT
public:
    PlaylistView(const PageContext& context, const Uuid& id, QWidget* parent = nullptr);

    PlaylistPageModel& model() const { return *model_; }
    QListView& list() const { return *list_; }
    QPushButton& playButton() const { return *play_; }
    QPushButton& shuffleButton() const { return *shuffle_; }
    QString summaryText() const;
    // The missing-entries text, "" when every entry is available.
    QString missingText() const;
    // What the page shows: "gone", "empty" or "list".
    QString state() const;

    // The menu of the entry at `row` (the caller owns it).
    QMenu* rowMenu(int row, QWidget* parent);
    // Plays the playable tracks from the entry at `row`; nothing for an unavailable entry.
    void playFrom(int row);
    void play();
    void playShuffled();

private:
    void followModel();
    void followPlayer();

    PageContext context_;
    PlaylistStore& store_;
    PlaylistPageModel* model_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    FittedTitle* name_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* missing_ = nullptr;
    QPushButton* shuffle_ = nullptr;
    QPushButton* play_ = nullptr;
    QListView* list_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* empty_ = nullptr;
    QWidget* gone_ = nullptr;
    QWidget* listPage_ = nullptr;
};

}  // namespace quavel
