#pragma once
// The inspector's queue tab: the count and the play time left, the radio
// switch, "Vaciar", and one row per queue entry (cover, title and artist,
// the radio's mark, the format) with the loaded entry marked. Double click
// or "Reproducir ahora" plays an entry, "Quitar de la cola" takes it out.
// The list is a model view, so 10,000 entries cost only the visible rows;
// the status touches the summary text and the two rows whose mark moved.
// Main thread.

#include <QWidget>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "Records/Track.h"
#include "UI/Inspector/QueueTimes.h"

class QAbstractButton;
class QLabel;
class QListView;
class QMenu;

namespace quavel {

class ArtworkStore;
class Player;
class QueueRows;
class Radio;

class QueueView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 52;

    // radio: the switch and the marks; null hides the switch. covers: null uses the shared store.
    QueueView(Player& player, Radio* radio, ArtworkStore* covers = nullptr, QWidget* parent = nullptr);

    QString summaryText() const;
    QListView* list() const { return list_; }
    QAbstractButton* clearButton() const { return clear_; }
    QAbstractButton* radioButton() const { return radioButton_; }
    // The row marked as loaded; none when nothing is.
    std::optional<int> currentRow() const { return current_; }
    // The context menu of a row, as it would open.
    QMenu* menuFor(int row);
    // How many times the queue's times were counted again.
    int recounts() const { return recounts_; }

private:
    void followQueue();
    void followStatus();

    Player& player_;
    Radio* radio_;
    QueueRows* rows_ = nullptr;
    QueueTimes times_;
    std::vector<Track> shownQueue_;
    std::optional<int> current_;
    QLabel* summary_ = nullptr;
    QAbstractButton* radioButton_ = nullptr;
    QAbstractButton* clear_ = nullptr;
    QListView* list_ = nullptr;
    QMenu* menu_ = nullptr;
    int recounts_ = 0;
};

}  // namespace quavel
