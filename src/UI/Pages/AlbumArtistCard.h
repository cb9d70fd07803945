#pragma once
// The album page's card about the album's artist: the portrait with the
// number of the artist's albums in the library, the biography (cut to eight
// lines, with its switch) with the links, and the facts (type, years,
// origin, country, styles, current members); a button opens the artist's
// page. Side by side from a page width of 1100, else the biography below.
// Main thread.

#include <QWidget>

#include <functional>
#include <optional>

#include "Info/ArtistInfo.h"
#include "Info/InfoResult.h"
#include "Records/Album.h"
#include "UI/Pages/PageContext.h"

class QLabel;

namespace quavel {

class ReadMoreText;

class AlbumArtistCard : public QWidget {
    Q_OBJECT
public:
    AlbumArtistCard(const PageContext& context, Album album, double width, std::function<void(bool)> toggled,
                    QWidget* parent = nullptr);

    void set(const std::optional<InfoResult<ArtistInfo>>& info, bool expanded);
    // Counts the artist's albums again.
    void followLibrary();
    QString countText() const;
    QWidget* openButton() const { return open_; }
    ReadMoreText* bio() const { return bio_; }
    QStringList factTexts() const;
    QStringList bioTexts() const;

private:
    PageContext context_;
    Album album_;
    bool wide_;
    std::function<void(bool)> toggled_;
    QLabel* count_ = nullptr;
    QWidget* open_ = nullptr;
    QWidget* bioBox_ = nullptr;
    QWidget* factsBox_ = nullptr;
    ReadMoreText* bio_ = nullptr;
};

}  // namespace quavel
