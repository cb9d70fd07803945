#pragma once
// The page of one album: the header with the cover, the track list, the
// album's information card and the user's note, the credits, a card about the
// artist, the technical strip and shelves of related albums, over the blurred
// cover. It shows the Album it was given (its tracks do not follow later
// library changes). Each time it comes on screen it asks for the album
// sheet, the credits and the artist sheet; every answer carries the load's
// number, and one that arrives after the page left the screen or loaded again
// is dropped. Found credits go into the credits index; an album without
// credits is marked as looked up, unless online information is switched off
// (so the crawl asks again once it is back on). Main thread.

#include <QWidget>

#include <cstdint>
#include <optional>

#include "Info/AlbumCredits.h"
#include "Info/AlbumInfo.h"
#include "Info/ArtistInfo.h"
#include "Info/InfoResult.h"
#include "Records/Album.h"
#include "UI/Pages/PageContext.h"

class QScrollArea;
class QVBoxLayout;

namespace quavel {

class AlbumActionBar;
class AlbumArtistCard;
class AlbumCreditsCard;
class AlbumEditionsRow;
class AlbumHeader;
class AlbumSheetCard;
class AlbumShelves;
class CoverCache;
class AlbumTechStrip;
class AlbumTrackList;
class CoverZoom;
class CreditIndex;
class ListenLater;
class MusicInfoService;
class NotesCard;
class PageBackdrop;
class PlayStats;

class AlbumPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 1640;
    static constexpr double kFirstWidth = 1200;

    AlbumPage(const PageContext& context, Album album, QWidget* parent = nullptr);
    ~AlbumPage() override;

    const Album& album() const { return album_; }
    const std::optional<InfoResult<AlbumInfo>>& info() const { return info_; }
    const std::optional<InfoResult<AlbumCredits>>& credits() const { return credits_; }
    const std::optional<InfoResult<ArtistInfo>>& artistInfo() const { return artistInfo_; }
    double pageWidth() const { return width_; }
    bool moreText() const { return moreText_; }
    bool moreBio() const { return moreBio_; }
    // Loads started so far (each appearance starts one).
    uint64_t loads() const { return generation_; }

    AlbumHeader* header() const { return header_; }
    AlbumEditionsRow* editions() const { return editions_; }
    AlbumActionBar* actions() const { return actions_; }
    AlbumSheetCard* albumCard() const { return albumCard_; }
    AlbumArtistCard* artistCard() const { return artistCard_; }
    // The shelves, filled first when the page has not been painted yet.
    AlbumShelves* shelves() const;
    AlbumTrackList* trackList() const { return tracks_; }
    AlbumCreditsCard* creditsCard() const { return creditsCard_; }
    AlbumTechStrip* techStrip() const { return techStrip_; }
    NotesCard* notes() const { return notes_; }
    QScrollArea* scroll() const { return scroll_; }
    PageBackdrop& backdrop() const { return *backdrop_; }
    CoverZoom* zoom() const { return zoom_; }
    void openZoom();
    void closeZoom();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    // Takes the album's records as the library holds them now, then builds.
    void followLibrary();
    void load();
    void creditsArrived(const InfoResult<AlbumCredits>& result);
    void followStats();

    PageContext context_;
    Album album_;
    MusicInfoService& service_;
    CreditIndex& index_;
    PlayStats& stats_;
    ListenLater& later_;
    AppNav& nav_;

    std::optional<InfoResult<AlbumInfo>> info_;
    std::optional<InfoResult<AlbumCredits>> credits_;
    std::optional<InfoResult<ArtistInfo>> artistInfo_;
    double width_ = kFirstWidth;
    bool moreText_ = false;
    bool moreBio_ = false;
    uint64_t generation_ = 0;
    bool built_ = false;
    bool builtWide_ = false;

    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    PageBackdrop* backdrop_ = nullptr;
    CoverCache* covers_ = nullptr;
    AlbumHeader* header_ = nullptr;
    AlbumEditionsRow* editions_ = nullptr;
    AlbumActionBar* actions_ = nullptr;
    AlbumSheetCard* albumCard_ = nullptr;
    AlbumArtistCard* artistCard_ = nullptr;
    AlbumShelves* shelves_ = nullptr;
    AlbumTrackList* tracks_ = nullptr;
    AlbumCreditsCard* creditsCard_ = nullptr;
    AlbumTechStrip* techStrip_ = nullptr;
    NotesCard* notes_ = nullptr;
    CoverZoom* zoom_ = nullptr;
};

}  // namespace quavel
