#pragma once
// A list of tracks as a sortable, multi-select table under a heading with
// the title, the count and total time, and "Reproducir todo". Header clicks
// edit a multi-key order (the clicked column first, reversed when it was
// first already); a double click or Return plays the table's rows from that
// row; a right click opens the track menu for the selected rows in display
// order, or for the clicked row alone when it is not selected. The player's
// changes only move the current-track mark. Main thread.

#include <QWidget>

#include <vector>

#include "UI/Pages/PageContext.h"

class QLabel;
class QMenu;
class QPushButton;
class QTableView;

namespace quavel {

class TrackColumnWidths;
class TrackTableModel;

class TrackTableView : public QWidget {
    Q_OBJECT
public:
    TrackTableView(const PageContext& context, std::vector<Track> tracks, const QString& title,
                   QWidget* parent = nullptr);
    ~TrackTableView() override;

    void setTracks(std::vector<Track> tracks);

    TrackTableModel& model() const { return *model_; }
    QTableView& table() const { return *table_; }
    QPushButton& playAll() const { return *playAll_; }
    QString summaryText() const;
    // The tracks the context menu acts on for a click at a row (−1: outside every row).
    std::vector<Track> menuTracks(int row) const;
    // The menu for those tracks (the caller owns it); null for none.
    QMenu* menuFor(int row, QWidget* parent) const;
    // Header click on a column.
    void sortBy(int column);
    // The primary action on a row: play every row from it.
    void activate(int row);

private:
    void followPlayer();
    // The model's rows changed: selection, summary and "Reproducir todo" follow.
    void showRows();
    void showOrder();
    void restoreSelection(const std::vector<int64_t>& ids);
    std::vector<int64_t> selectedIds() const;

    PageContext context_;
    TrackTableModel* model_;
    QTableView* table_;
    TrackColumnWidths* widths_;
    QLabel* summary_;
    QPushButton* playAll_;
    std::vector<int64_t> keptSelection_;  // ids selected when the rows began to change
};

}  // namespace quavel
