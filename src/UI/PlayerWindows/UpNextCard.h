#pragma once
// The full player's up-next card: the at most 40 queue entries after the
// current one (one click jumps to an entry) and "Limpiar", which removes all
// of them. On each status tick it compares the entries it would show with the
// ones it shows, by queue position and track id, and copies at most 40 entries
// out of the queue only when they differ, so a long queue costs a tick no
// more than a short one. The list takes the whole rows that the card's height
// below its header holds (one row at least) and scrolls the rest by rows; the
// card ends below the last row in view. On a short window its padding is
// shorter (setCompact). Main thread.

#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

#include "Records/Track.h"

class QAbstractButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace quavel {

class ArtworkStore;
class Player;

class UpNextCard : public QWidget {
    Q_OBJECT
public:
    static constexpr size_t kMaxRows = 40;

    // The first upcoming entry and how many rows show: start = index + 1 (0
    // without one); none when start lies at or beyond the end of the queue.
    struct Window {
        size_t start = 0;
        size_t count = 0;
        bool operator==(const Window&) const = default;
    };
    static Window upcoming(std::optional<int> index, size_t queueSize);

    UpNextCard(Player& player, ArtworkStore* covers, QWidget* parent = nullptr);

    // The rows shown, in order; the queue index each one jumps to.
    size_t rowCount() const { return shown_.size(); }
    QAbstractButton* row(size_t offset) const;
    int rowTarget(size_t offset) const { return int(window_.start + offset); }
    QString rowTitle(size_t offset) const;
    bool showsEmptyText() const;
    QAbstractButton* clearButton() const { return clear_; }
    // How many times the rows were made again.
    int rebuilds() const { return rebuilds_; }

    // The list's scroll area.
    QScrollArea* list() const { return scroll_; }

    // How much taller than its least height the card must be to show its
    // first two rows: a row's pitch while two or more entries wait, else 0.
    int secondRowHeight() const;
    // The shorter padding of a short window.
    void setCompact(bool compact);
    // The height the column has for the card. While more entries wait than
    // whole rows fit there, the card is no taller than the rows in view need,
    // so that the room a row cannot use goes to the column's gaps instead of
    // lying empty below the last row; else it takes all it is given.
    void setRoom(int room);
    // What the short padding saves.
    static int compactSaving();

signals:
    // The number of rows changed.
    void rowsChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();
    void fitRows();
    // The card's height besides its rows: padding, header and the space under it.
    int aroundRows() const;

    Player& player_;
    ArtworkStore* covers_;
    Window window_;
    std::vector<int64_t> shown_;  // track ids of the rows
    bool built_ = false;
    int rebuilds_ = 0;

    QAbstractButton* clear_ = nullptr;
    QLabel* empty_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    std::vector<QAbstractButton*> rowWidgets_;
};

}  // namespace quavel
