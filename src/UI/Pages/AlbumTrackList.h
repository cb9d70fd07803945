#pragma once
// The album page's track card: the heading with the total running time, the
// tracks under disc headings when the album spans several discs, and the
// hint. It follows the player (only the rows whose mark changes repaint) and
// the favourites. Main thread.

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
    AlbumTrackList(const PageContext& context, Album album, PlayStats& stats, QWidget* parent = nullptr);

    const std::vector<AlbumTrackRow*>& rows() const { return rows_; }
    const std::vector<Eyebrow*>& discHeadings() const { return headings_; }
    QString totalText() const;
    // Marks the player's current entry.
    void followPlayer();
    // Reads the favourites again.
    void followStats();

private:
    void showMenu(size_t index, const QPoint& globalPos);

    PageContext context_;
    Album album_;
    PlayStats& stats_;
    std::vector<AlbumTrackRow*> rows_;
    std::vector<Eyebrow*> headings_;
    std::optional<int64_t> current_;
    class QLabel* total_ = nullptr;
};

}  // namespace quavel
