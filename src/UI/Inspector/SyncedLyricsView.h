#pragma once
// Time-synchronised lyrics: every line in a scrolling column, the line being
// sung (0.15 s ahead of its time stamp) large and in the accent colour, the
// ones before it dimmed; a change of line scrolls it to the middle; a click
// on a line seeks to its time. Each status costs a bisection of the lines;
// only a change of line repaints. Main thread.

#include <QScrollArea>

#include <optional>
#include <vector>

#include "Info/Lyrics.h"

class QPropertyAnimation;

namespace quavel {

class Player;

class SyncedLyricsView : public QScrollArea {
    Q_OBJECT
public:
    static constexpr double kLead = 0.15;

    SyncedLyricsView(Player& player, std::vector<Lyrics::Line> lines, QWidget* parent = nullptr);

    // The last line whose time is at most position + 0.15 s; none before the first.
    static std::optional<int> current(const std::vector<Lyrics::Line>& lines, double position);
    std::optional<int> currentLine() const { return current_; }
    // Where the column is (being) scrolled to for the current line.
    int scrollTarget() const { return target_; }
    // The row rectangle of a line in the column's coordinates.
    QRect rowRect(int line) const;
    // Scrolling animates unless switched off (tests, screenshots).
    static void setAnimated(bool on);

    // Takes the player's position now.
    void follow();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class LyricsColumn;
    void scrollToCurrent(bool animated);
    void seekTo(int line);

    Player& player_;
    std::vector<Lyrics::Line> lines_;
    std::optional<int> current_;
    class LyricsColumn* column_ = nullptr;
    QPropertyAnimation* animation_ = nullptr;
    int target_ = 0;
};

}  // namespace quavel
