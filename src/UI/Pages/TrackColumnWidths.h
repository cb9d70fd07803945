#pragma once
// The widths of a track table's flexible columns (title, artist, album): they
// share the room the fixed columns leave, the title (what a listener reads)
// five eighths of it at first and the other two the rest alike. Each keeps room
// for a typical text (a name of 14 characters, a title of 24), the title's part
// giving way first; where the room holds less than that, the format column
// gives up its room down to its least, and then the three shrink together
// towards their least widths. Dragging the edge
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
    // The characters each keeps in view while the room allows (title, artist, album).
    static constexpr std::array<int, 3> kReadChars{24, 14, 14};
    // The format column's least width (its badge); its own width is the one it was given or dragged to.
    static constexpr int kFormatLeast = 90;

    TrackColumnWidths(QTableView& table, Settings& settings);

    // The flexible columns' parts of their room, in column order (title, artist, album).
    const std::array<double, 3>& shares() const { return shares_; }

    // The width a flexible column keeps while the room allows: `chars` typical
    // characters of a title or of a name in the table's font, and the cell's margins.
    static int readingWidth(const QTableView& table, int chars, bool title);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The least width of each at this room: their reading widths when the
    // room holds them, their bare leasts when it holds no more than those,
    // and between the two in step with the room.
    std::array<int, 3> leasts(int room) const;
    int bareLeast(size_t flexible) const;
    // The room of the flexible columns and the format column's width in it.
    int room(int* format = nullptr) const;
    void layout();
    void resized(int section, int oldWidth, int newWidth);

    QTableView& table_;
    Settings& settings_;
    std::array<double, 3> shares_{kTitleShare, (1 - kTitleShare) / 2, (1 - kTitleShare) / 2};
    int formatWidth_ = 0;  // the format column's width as given or dragged, before it gives way
    bool laying_ = false;
    bool dragged_ = false;  // the shares changed since the last write
};

}  // namespace quavel
