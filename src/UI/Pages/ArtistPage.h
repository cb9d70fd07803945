#pragma once
// The page of an artist, or of a person credited on the user's albums: the
// portrait with the name, counters and play buttons; the biography and the
// facts from the online artist sheet; the user's note; the artist's own
// albums ("Discografía", by the artist's name with letter case and accents
// aside); the albums the credits index names the person on ("También aparece
// en"); and, while the credits crawl runs, its progress. The sheet is asked
// for each time the page comes on screen (an answer for an earlier showing is
// dropped). The album lists are worked out again only when the library or the
// credits index changed, and a running crawl updates the page at most once a
// second. Main thread.

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Info/ArtistInfo.h"
#include "Info/InfoResult.h"
#include "UI/Pages/ArtistAlbums.h"
#include "UI/Pages/PageContext.h"

class QLabel;
class QPushButton;
class QScrollArea;

namespace quavel {

class ArtistBioCard;
class ArtistFactsCard;
class CoverCache;
class CreditIndex;
class FittedTitle;
class Debounce;
class MusicInfoService;
class NotesCard;
class PageBackdrop;
class PlayStats;

class ArtistPage : public QWidget {
    Q_OBJECT
public:
    // Below this width of its view the page sets the portrait above the name.
    static constexpr double kStackedBelow = 620;
    static bool stackedHero(double width);

    static constexpr double kCrawlRefresh = 1.0;  // seconds between updates while the index grows

    ArtistPage(const PageContext& context, std::string name, std::optional<std::string> mbid = std::nullopt,
               QWidget* parent = nullptr);
    ~ArtistPage() override;

    const std::string& name() const { return name_; }
    const std::optional<std::string>& mbid() const { return mbid_; }
    const std::optional<InfoResult<ArtistInfo>>& info() const { return info_; }
    const ArtistAlbums& albums() const { return albums_; }
    double pageWidth() const { return width_; }
    uint64_t loads() const { return generation_; }
    // Times the page's content was laid out anew.
    int builds() const { return builds_; }

    // "Grupo" or "Artista".
    QString kindText() const;
    // The three counters as shown ("1 ÁLBUM", "1 PISTAS", "1 REPRODUCCIÓN"): value and label.
    QStringList counterTexts() const;
    QPushButton* playButton() const { return play_; }
    FittedTitle* nameLabel() const { return nameLabel_; }
    QPushButton* shuffleButton() const { return shuffle_; }
    QPushButton* radioButton() const { return radio_; }
    ArtistBioCard* bioCard() const { return bio_; }
    ArtistFactsCard* factsCard() const { return facts_; }
    NotesCard* notes() const { return notes_; }
    // The grids' titles and their albums ("title" or "title|caption").
    QStringList gridTitles() const;
    std::vector<QStringList> gridItems() const;
    // The crawl line's text; empty while no crawl runs.
    QString crawlText() const;
    PageBackdrop& backdrop() const { return *backdrop_; }
    // Runs a held crawl update when its second has passed (callers driving a manual clock).
    bool refreshIfDue();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    void load();
    void indexChanged();
    void refresh();
    void followStats();
    int64_t plays() const;
    QWidget* hero(QWidget* parent);
    QWidget* grid(const QString& eyebrow, const QString& title, QWidget* parent, bool appears);

    PageContext context_;
    std::string name_;
    std::optional<std::string> mbid_;
    MusicInfoService& service_;
    CreditIndex& index_;
    PlayStats& stats_;
    ArtistAlbums albums_;
    int64_t indexRevision_ = 0;
    std::unique_ptr<Debounce> crawlRefresh_;

    std::optional<InfoResult<ArtistInfo>> info_;
    double width_ = 1200;
    uint64_t generation_ = 0;
    bool builtWide_ = false;
    bool builtStacked_ = false;
    bool built_ = false;
    int builds_ = 0;

    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    PageBackdrop* backdrop_ = nullptr;
    CoverCache* covers_ = nullptr;
    class Eyebrow* kind_ = nullptr;
    FittedTitle* nameLabel_ = nullptr;
    QWidget* counters_ = nullptr;
    QPushButton* play_ = nullptr;
    QPushButton* shuffle_ = nullptr;
    QPushButton* radio_ = nullptr;
    ArtistBioCard* bio_ = nullptr;
    ArtistFactsCard* facts_ = nullptr;
    NotesCard* notes_ = nullptr;
    QWidget* crawl_ = nullptr;
    QLabel* crawlText_ = nullptr;
    QStringList gridTitles_;
    std::vector<QStringList> gridItems_;
};

}  // namespace quavel
