#pragma once
// The album page's header: the cover (a click opens it full size), and beside
// it on a wide page, under it on a narrow one, the kind of release and year,
// the title, the artist (a link to the artist's page), the counts, the
// quality and format badges, the editions and actions rows the page hands
// in, and the play statistics. Main thread.

#include <QWidget>

#include <functional>
#include <optional>

#include "Info/AlbumInfo.h"
#include "Info/InfoResult.h"
#include "Records/Album.h"
#include "UI/Pages/AlbumPageText.h"

class QLabel;

namespace quavel {

class ArtworkStore;
class Eyebrow;
class FlowLayout;
class PlayStats;

class AlbumHeader : public QWidget {
    Q_OBJECT
public:
    struct Parts {
        QWidget* editions = nullptr;  // may be null
        QWidget* actions = nullptr;   // may be null
        std::function<void()> openArtist;
        std::function<void()> zoom;
        ArtworkStore* covers = nullptr;
        std::function<double()> now;
    };

    AlbumHeader(Album album, PlayStats& stats, double width, Parts parts, QWidget* parent = nullptr);

    void setInfo(const std::optional<InfoResult<AlbumInfo>>& info);
    void setCoverSide(double side);
    // Reads the play statistics again.
    void followStats();

    static AlbumPageText::Figures figures(const Album& album, const PlayStats& stats);

    QString eyebrowText() const;
    QString metaText() const;
    QStringList chipTexts() const;
    QStringList badgeTexts() const;
    QWidget* cover() const { return cover_; }
    QWidget* artistLink() const { return artist_; }
    bool isWide() const { return wide_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Album album_;
    PlayStats& stats_;
    Parts parts_;
    bool wide_;
    std::optional<InfoResult<AlbumInfo>> info_;
    QWidget* cover_ = nullptr;
    Eyebrow* eyebrow_ = nullptr;
    QWidget* artist_ = nullptr;
    QLabel* meta_ = nullptr;
    QWidget* badges_ = nullptr;
    QWidget* chips_ = nullptr;
    FlowLayout* chipRow_ = nullptr;
    QStringList chipTexts_;
};

}  // namespace quavel
