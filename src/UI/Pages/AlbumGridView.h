#pragma once
// The album screen: a header with the title, the number of albums, the
// "Agrupar ediciones" switch (shared by every grid through the settings) and
// the sort menu, over a grid of album tiles painted from AlbumGridModel. A
// click on a tile opens the album, its play button plays it, a right click
// opens the track menu for the album with the listen-later entry. Covers load
// off the main thread as tiles come into view. Main thread.

#include <QWidget>

#include <vector>

#include "Library/AlbumSort.h"
#include "UI/Pages/PageContext.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListView;
class QMenu;

namespace quavel {

class AlbumGridModel;
class AlbumTileDelegate;
class CoverCache;

class AlbumGridView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinColumn = 168;
    static constexpr int kMaxColumn = 220;
    static constexpr int kColumnGap = 22;
    static constexpr int kRowGap = 26;
    static constexpr int kPadding = 28;

    AlbumGridView(const PageContext& context, std::vector<Album> albums, const QString& title,
                  QWidget* parent = nullptr);
    ~AlbumGridView() override;

    void setAlbums(std::vector<Album> albums);
    void setSort(AlbumSort sort);

    AlbumGridModel& model() const { return *model_; }
    QListView& list() const { return *list_; }
    CoverCache& covers() const { return *covers_; }
    QString countText() const;
    QCheckBox& groupSwitch() const { return *group_; }
    QComboBox& sortMenu() const { return *sort_; }
    // The row under the pointer, −1 when none.
    int hoveredRow() const { return hovered_; }
    // The context menu for a row's album (the caller owns it).
    QMenu* menuFor(int row, QWidget* parent) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    void setHovered(int row);
    void click(const QPoint& pos);
    void updateCount();

    PageContext context_;
    AlbumGridModel* model_;
    CoverCache* covers_;
    AlbumTileDelegate* delegate_;
    QListView* list_;
    QLabel* count_;
    QCheckBox* group_;
    QComboBox* sort_;
    int hovered_ = -1;
};

}  // namespace quavel
