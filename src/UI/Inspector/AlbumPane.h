#pragma once
// The drawer's album tab: the cover with "Reproducir" and "Abrir el álbum",
// the title, artist and the facts the album's own tracks give, then the
// album sheet (type line, genres, the Wikipedia text, links). Each load
// carries a number, so an answer for an album the pane no longer shows is
// dropped. Main thread.

#include <QWidget>

#include <cstdint>
#include <optional>

#include "Info/AlbumInfo.h"
#include "Info/InfoResult.h"
#include "Records/Album.h"
#include "UI/Inspector/DrawerSources.h"

class QPushButton;
class QVBoxLayout;

namespace quavel {

class Player;

class AlbumPane : public QWidget {
    Q_OBJECT
public:
    AlbumPane(Player& player, Album album, DrawerSources sources, QWidget* parent = nullptr);

    const Album& album() const { return album_; }
    const std::optional<InfoResult<AlbumInfo>>& result() const { return result_; }
    void setAlbum(Album album);
    QPushButton* playButton() const { return play_; }
    QPushButton* openButton() const { return open_; }
    // The texts of the sheet block as shown.
    QStringList sheetTexts() const;

private:
    void load();
    void showSheet();

    Player& player_;
    Album album_;
    DrawerSources sources_;
    std::optional<InfoResult<AlbumInfo>> result_;
    uint64_t generation_ = 0;
    QWidget* content_ = nullptr;
    QVBoxLayout* sheetHolder_ = nullptr;
    QWidget* sheet_ = nullptr;
    QPushButton* play_ = nullptr;
    QPushButton* open_ = nullptr;
};

}  // namespace quavel
