#pragma once
// The widths of a track table's flexible columns (title, artist, album): they
// share the room the fixed columns leave, the title (what a listener reads)
// five eighths of it at first and the other two the rest alike. Dragging the edge
// of one of their headers widens or narrows it and the other two give or take
// the difference, each keeping its part of the rest; the shares are kept in
// the settings when the drag ends, so every track table opens with them and
// keeps them as its window is resized. It watches the table's viewports and
// calls into the table, so the table's owner deletes it before the table.
// Main thread.

#include <QObject>

#include <array>

class QTableView;

namespace quavel {

class Settings;

class TrackColumnWidths : public QObject {
    Q_OBJECT
public:
    // The least width of a flexible column; one is never narrower than its
    // title needs either.
    static constexpr int kLeast = 60;
    // The title's part of the room until the user drags an edge.
    static constexpr double kTitleShare = 0.625;

    TrackColumnWidths(QTableView& table, Settings& settings);

    // The flexible columns' parts of their room, in column order (title, artist, album).
    const std::array<double, 3>& shares() const { return shares_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int least(size_t flexible) const;
    int room() const;
    void layout();
    void resized(int section, int oldWidth, int newWidth);

    QTableView& table_;
    Settings& settings_;
    std::array<double, 3> shares_{kTitleShare, (1 - kTitleShare) / 2, (1 - kTitleShare) / 2};
    bool laying_ = false;
    bool dragged_ = false;  // the shares changed since the last write
};

}  // namespace quavel
