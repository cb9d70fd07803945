#pragma once
// The tag fixer: a sheet that completes one album's tags and cover from
// MusicBrainz. It searches releases by artist and album, lists the hits
// ranked with small covers, fetches the chosen release and its cover, shows
// the preview, and applies it (snapshot first, then the safe FLAC pairs,
// then the cover), after which the library re-reads the album.
//
// Network and file work runs on worker threads; every answer comes back to
// the main thread and is dropped when the sheet is gone or when a newer
// choice or run has replaced the one it belongs to. Main thread.

#include <QDialog>
#include <QImage>

#include <map>
#include <set>
#include <optional>
#include <vector>

#include "Info/MBRecords.h"
#include "Records/Album.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedLayout;

namespace quavel {

class ArtworkStore;
class FixerPreviewPane;
class FixerResultRow;
class Library;
class MusicBrainzClient;

class TagFixerSheet : public QDialog {
    Q_OBJECT
public:
    struct Services {
        Library* library = nullptr;          // required: re-reads the album
        MusicBrainzClient* client = nullptr;  // MusicBrainzClient::shared() when null
        ArtworkStore* artwork = nullptr;      // ArtworkStore::shared() when null
    };

    TagFixerSheet(Album album, Services services, QWidget* parent = nullptr);
    ~TagFixerSheet() override;

    // The steps, also for tests.
    void search();
    void choose(const MBReleaseSummary& hit);
    void apply();
    void backToResults();

    const std::vector<MBReleaseSummary>& results() const { return results_; }
    const std::optional<MBRelease>& release() const { return release_; }
    const std::optional<QString>& error() const { return error_; }
    const std::optional<QString>& done() const { return done_; }
    bool searching() const { return searching_; }
    bool loadingRelease() const { return loadingRelease_; }
    bool applying() const { return applying_; }
    bool hasCover() const { return coverData_.has_value(); }
    size_t thumbnailCount() const { return thumbs_.size(); }

    QLineEdit& artistField() { return *artistQ_; }
    QLineEdit& albumField() { return *albumQ_; }
    QPushButton& searchButton() { return *searchButton_; }
    QListWidget& resultList() { return *list_; }
    FixerPreviewPane* preview() { return preview_; }

signals:
    // Any state above changed.
    void stateChanged();

private:
    void showResults();
    void showPreview();
    void loadThumb(const std::string& id);
    // Thumbnails are fetched as their rows come on screen.
    void loadVisibleThumbs();
    void setError(std::optional<QString> text);
    void refresh();
    std::string folder() const;

    Album album_;
    Services services_;
    QLineEdit* artistQ_;
    QLineEdit* albumQ_;
    QPushButton* searchButton_;
    QLabel* searchingLabel_;
    QListWidget* list_;
    QLabel* loadingLabel_;
    QWidget* searchPane_;
    QWidget* previewHost_;
    FixerPreviewPane* preview_ = nullptr;
    QWidget* errorLine_ = nullptr;
    QStackedLayout* panes_;

    std::vector<MBReleaseSummary> results_;
    std::map<std::string, QImage> thumbs_;
    std::map<std::string, FixerResultRow*> rows_;
    std::set<std::string> thumbsLoading_;
    bool searching_ = false;
    bool loadingRelease_ = false;
    std::optional<QString> error_;
    std::optional<MBRelease> release_;
    std::optional<QImage> cover_;
    std::optional<std::string> coverData_;
    bool writeTags_ = true;
    bool saveCover_ = true;
    bool applying_ = false;
    double progress_ = 0;
    std::optional<QString> done_;
    uint64_t searchGeneration_ = 0;
    uint64_t choiceGeneration_ = 0;  // a later choice wins over an earlier one still loading
    uint64_t shownRelease_ = 0;      // the choice whose preview is shown
};

}  // namespace quavel
