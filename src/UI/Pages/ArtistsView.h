#pragma once
// The artists screen: the library's artists narrowed by the window's search
// text, as a grid of tiles (the cover of the artist's first album, the name,
// the album count). A click opens the artist's page. Tiles are painted from
// a list model; covers load as tiles come into view. Main thread.

#include <QWidget>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Library/LibraryQueries.h"
#include "UI/Pages/PageContext.h"

class QLabel;
class QListView;

namespace quavel {

class CoverCache;

class ArtistsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinColumn = 150;
    static constexpr int kMaxColumn = 190;
    static constexpr int kColumnGap = 20;
    static constexpr int kRowGap = 22;

    ArtistsView(const PageContext& context, std::string search, QWidget* parent = nullptr);

    // Reads the library's artists again.
    void reload();

    const std::vector<LibraryQueries::ArtistAlbums>& shown() const { return shown_; }
    QString countText() const;
    QListView& list() const { return *list_; }
    CoverCache& covers() const { return *covers_; }
    // The track whose cover a row's tile shows until the artist's portrait is
    // downloaded: Library::pictureTrack of its name, worked out once per reload.
    const std::optional<Track>& pictureTrack(int row);
    // "%@ %@" with the count and "álbum" or "álbumes".
    static QString albumsText(size_t count);
    // Clicking the tile of a row.
    void open(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    ArtistPortraits& portraits() const;

    PageContext context_;
    std::string search_;
    std::vector<LibraryQueries::ArtistAlbums> shown_;
    std::unordered_map<size_t, std::optional<Track>> pictures_;  // by row
    CoverCache* covers_;
    QListView* list_;
    QLabel* count_;
    class Model;
    Model* model_;
    class Delegate;
    Delegate* delegate_;
};

}  // namespace quavel
