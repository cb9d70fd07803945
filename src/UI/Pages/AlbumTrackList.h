#pragma once
// The album page's track card: the heading with the total running time, the
// tracks under disc headings when the album spans several discs, and the
// hint. It follows the player (only the rows whose mark changes repaint) and
// the favourites. The list is one stop of Tab: the arrows move the keyboard's
// ring from row to row, Return plays the album from the ringed row, F
// (favourite) toggles its heart and the menu key opens its track menu. Main thread.

#include <QWidget>

#include <optional>
#include <vector>

#include "Records/Album.h"
#include "UI/Pages/PageContext.h"

namespace quavel {

class AlbumTrackRow;
class Eyebrow;
class PlayStats;

class AlbumTrackList : public QWidget {
    Q_OBJECT
public:
    // The key that toggles the ringed row's heart.
    static constexpr Qt::Key kFavoriteKey = Qt::Key_F;

    AlbumTrackList(const PageContext& context, Album album, PlayStats& stats, QWidget* parent = nullptr);

    const std::vector<AlbumTrackRow*>& rows() const { return rows_; }
    const std::vector<Eyebrow*>& discHeadings() const { return headings_; }
    QString totalText() const;
    // Marks the player's current entry.
    void followPlayer();
    // Reads the favourites again.
    void followStats();
    // The row the keys act on (its index in rows()); −1 while the list has none.
    int keyRow() const { return keyRow_; }
    // The page scrolls to show the ringed row (a tall list is one stop).
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void play(size_t index);
    void toggleFavorite(size_t index);
    void showMenu(size_t index, const QPoint& globalPos);
    void setKeyRow(int row);
    void showFocus();

    PageContext context_;
    Album album_;
    PlayStats& stats_;
    std::vector<AlbumTrackRow*> rows_;
    std::vector<Eyebrow*> headings_;
    std::optional<int64_t> current_;
    int keyRow_ = -1;
    class QLabel* total_ = nullptr;
};

}  // namespace quavel
