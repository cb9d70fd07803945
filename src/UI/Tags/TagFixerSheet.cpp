/*
 * Looks an album up in MusicBrainz, previews the release the user picks and writes its tags and
 * cover. Searching, loading a release and applying it run on pool threads through offMain, and
 * their answers are handled on the main thread. Generation counters drop answers that a newer
 * search or choice has overtaken. Whether a release is held decides which of the two panes is
 * visible, and refresh sets the widgets from this state. After a run the library re-reads the
 * files before the preview is marked done.
 */
#include "UI/Tags/TagFixerSheet.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedLayout>
#include <QThreadPool>
#include <QVBoxLayout>

#include "Info/MusicBrainzClient.h"
#include "Library/ArtworkStore.h"
#include "Library/Library.h"
#include "Platform/MainLoop.h"
#include "Records/AlbumKey.h"
#include "Records/SystemErrorText.h"
#include "Tags/CoverFile.h"
#include "Tags/FixerApply.h"
#include "Tags/FixerRules.h"
#include "UI/Kit/ArtworkView.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"
#include "UI/Tags/FixerPreviewPane.h"
#include "UI/Tags/FixerResultRow.h"
#include "UI/Tags/TagSheetLook.h"

namespace quavel {

using namespace TagSheetLook;

namespace {

// MusicBrainz errors bring their own description; other exceptions get the general system text. It
// is called from catch blocks on pool threads, so it must not touch widgets.
QString describe(const std::exception& e) {
    if (const auto* mb = dynamic_cast<const MBError*>(&e)) return text(mb->errorDescription());
    return QString::fromStdString(SystemErrorText::of(e));
}

// Runs work on a pool thread and then done(result) on the main thread, while
// the sheet still exists.
template <typename Work, typename Done>
void offMain(QObject* owner, Work work, Done done) {
    // The guard is tested on the main thread right before done runs, which is why the callers'
    // done lambdas can capture a plain this. The work lambda has no such protection and must bring
    // copies of what it needs.
    QPointer<QObject> guard(owner);
    QThreadPool::globalInstance()->start([guard, work = std::move(work), done = std::move(done)]() mutable {
        auto result = work();
        MainLoop::post([guard, done = std::move(done), result = std::move(result)]() mutable {
            if (guard) done(std::move(result));
        });
    });
}

}  // namespace

TagFixerSheet::TagFixerSheet(Album album, Services services, QWidget* parent)
    : QDialog(parent), album_(std::move(album)), services_(services) {
    // The client and artwork store fall back to the shared ones; the library is used as given.
    if (!services_.client) services_.client = &MusicBrainzClient::shared();
    if (!services_.artwork) services_.artwork = &ArtworkStore::shared();
    setObjectName("TagFixerSheet");
    setWindowTitle(loc("Completar datos del álbum"));
    prepareSheet(*this, 820, 620, Theme::isDark());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    std::optional<Track> first;
    if (!album_.tracks().empty()) first = *album_.tracks().begin();
    auto* art = new ArtworkView(first, 120, 4, this);
    art->setFixedSize(52, 52);
    header->addWidget(art);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(label(loc("Completar datos del álbum"), this, sized(17, QFont::DemiBold)));
    titles->addWidget(label(loc("%@ pistas · %@", {std::to_string(album_.tracks().size()), FixerRules::fileName(folder())}),
                            this, sized(11), Theme::muted()));
    header->addLayout(titles, 1);
    auto* close = new QPushButton(loc("Cerrar"), this);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);

    // Search pane.
    searchPane_ = new QWidget(this);
    auto* search = new QVBoxLayout(searchPane_);
    search->setContentsMargins(0, 0, 0, 0);
    search->setSpacing(10);
    auto* queries = new QHBoxLayout;
    artistQ_ = new QLineEdit(text(FixerRules::artistQuery(album_)), searchPane_);
    artistQ_->setPlaceholderText(loc("Artista"));
    albumQ_ = new QLineEdit(text(album_.title()), searchPane_);
    albumQ_->setPlaceholderText(loc("Álbum"));
    searchButton_ = new QPushButton(Symbols::icon("magnifyingglass", palette().color(QPalette::ButtonText)), loc("Buscar"), searchPane_);
    searchButton_->setDefault(true);
    queries->addWidget(artistQ_, 1);
    queries->addWidget(albumQ_, 1);
    queries->addWidget(searchButton_);
    search->addLayout(queries);
    searchingLabel_ = label(loc("Buscando en MusicBrainz…"), searchPane_, sized(12), Theme::muted());
    searchingLabel_->hide();
    search->addWidget(searchingLabel_);
    list_ = new QListWidget(searchPane_);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    search->addWidget(list_, 1);
    // A child of the list but in no layout, so it floats over the rows. Its size and place are set
    // in refresh.
    loadingLabel_ = label(loc("Cargando disco…"), list_, sized(12, QFont::DemiBold));
    loadingLabel_->setAlignment(Qt::AlignCenter);
    loadingLabel_->setAutoFillBackground(true);
    loadingLabel_->hide();
    auto* credit = label(loc("Datos de MusicBrainz y portadas de Cover Art Archive, con licencias abiertas."), searchPane_,
                         sized(10), Theme::muted());
    search->addWidget(credit);

    previewHost_ = new QWidget(this);
    auto* previewLayout = new QVBoxLayout(previewHost_);
    previewLayout->setContentsMargins(0, 0, 0, 0);

    auto* stackHost = new QWidget(this);
    panes_ = new QStackedLayout(stackHost);
    panes_->addWidget(searchPane_);
    panes_->addWidget(previewHost_);
    column->addWidget(stackHost, 1);

    connect(searchButton_, &QPushButton::clicked, this, &TagFixerSheet::search);
    // Buscar depends on the two texts, so each change to them goes through refresh.
    connect(artistQ_, &QLineEdit::textChanged, this, &TagFixerSheet::refresh);
    connect(albumQ_, &QLineEdit::textChanged, this, &TagFixerSheet::refresh);
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, &TagFixerSheet::loadVisibleThumbs);
    // Item n stands for results_[n], since showResults adds one item per hit in the same order.
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = list_->row(item);
        if (row >= 0 && size_t(row) < results_.size()) choose(results_[size_t(row)]);
    });
    refresh();
    // The opening search, once per sheet.
    MainLoop::post([self = QPointer<TagFixerSheet>(this)] {
        if (self && self->results_.empty() && !self->searching_) self->search();
    });
}

TagFixerSheet::~TagFixerSheet() = default;

// The first track decides the folder, and an album without tracks gives an empty string.
std::string TagFixerSheet::folder() const {
    return album_.tracks().empty() ? std::string() : FixerRules::folderOf(album_.tracks().begin()->path);
}

void TagFixerSheet::search() {
    // One filled field is enough to search; with both empty nothing starts and the current results
    // stay.
    if (artistQ_->text().isEmpty() && albumQ_->text().isEmpty()) return;
    setError(std::nullopt);
    searching_ = true;
    refresh();
    const uint64_t generation = ++searchGeneration_;
    struct Answer {
        std::vector<MBReleaseSummary> hits;
        std::optional<QString> error;
    };
    // The captures read the fields here on the main thread. The local track count goes along for
    // the ranking of the hits.
    offMain(
        this,
        [client = services_.client, artist = artistQ_->text().toStdString(), title = albumQ_->text().toStdString(),
         count = int64_t(album_.tracks().size())] {
            Answer a;
            try {
                a.hits = FixerRules::ranked(client->searchReleases(artist, title), count);
            } catch (const std::exception& e) {
                // Errors travel inside the answer as text, because offMain hands on nothing but
                // the result of the work.
                a.error = describe(e);
            }
            return a;
        },
        [this, generation](Answer a) {
            // An overtaken answer returns before clearing searching_, since the newer search is
            // still running.
            if (generation != searchGeneration_) return;
            searching_ = false;
            if (a.error) {
                // A failed search leaves the earlier results and their rows in place under the
                // error message.
                setError(a.error);
            } else {
                results_ = std::move(a.hits);
                if (results_.empty()) setError(loc("No se encontró nada. Prueba a simplificar el nombre del álbum."));
                showResults();
            }
            refresh();
        });
}

void TagFixerSheet::showResults() {
    list_->clear();
    // Clearing the list destroys the row widgets, so the pointers to them have to go as well. The
    // thumbnails are kept, and a release that turns up again in a later search gets its picture at
    // once.
    rows_.clear();
    for (const MBReleaseSummary& hit : results_) {
        auto* item = new QListWidgetItem(list_);
        auto* row = new FixerResultRow(hit, int64_t(album_.tracks().size()), list_);
        // The list takes the row height from the item, not from the widget set on it.
        item->setSizeHint(QSize(0, 56));
        list_->setItemWidget(item, row);
        rows_[hit.id] = row;
        if (const auto it = thumbs_.find(hit.id); it != thumbs_.end()) row->setThumbnail(it->second);
    }
    // Posted, so the visible rows are worked out after the list has been filled and control is
    // back in the event loop.
    MainLoop::post([self = QPointer<TagFixerSheet>(this)] {
        if (self) self->loadVisibleThumbs();
    });
}

// Requests covers only for rows in view that have none and are not loading one. An unscrolled
// viewport 280 pixels high shows five rows of 56, so five covers are fetched at first and the
// others as scrolling reveals them.
void TagFixerSheet::loadVisibleThumbs() {
    const QRect shown = list_->viewport()->rect();
    for (int i = 0; i < list_->count() && size_t(i) < results_.size(); ++i) {
        const std::string& id = results_[size_t(i)].id;
        if (thumbs_.count(id) || thumbsLoading_.count(id) || !list_->visualItemRect(list_->item(i)).intersects(shown)) continue;
        loadThumb(id);
    }
}

void TagFixerSheet::loadThumb(const std::string& id) {
    // Marked before the request starts, because scrolling calls loadVisibleThumbs again and again
    // and would otherwise ask for the same cover each time.
    thumbsLoading_.insert(id);
    // Both lambdas copy the id, which arrives as a reference into results_ and may be gone before
    // the answer is.
    offMain(
        this,
        [client = services_.client, id] {
            std::optional<QImage> image;
            try {
                const QImage decoded = CoverFile::decode(client->frontCover(id, false));
                if (!decoded.isNull()) image = decoded;
            } catch (const std::exception&) {
                // No thumbnail: the row keeps its placeholder.
            }
            return image;
        },
        [this, id](std::optional<QImage> image) {
            // A failed thumbnail is tried again when its row shows again.
            thumbsLoading_.erase(id);
            if (!image) return;
            thumbs_[id] = *image;
            // The row is looked up by id now, not remembered from the request: a newer search may
            // have replaced it or dropped the release.
            if (const auto it = rows_.find(id); it != rows_.end()) it->second->setThumbnail(*image);
            emit stateChanged();
        });
}

void TagFixerSheet::choose(const MBReleaseSummary& hit) {
    setError(std::nullopt);
    loadingRelease_ = true;
    refresh();
    // Counts from 1, which leaves 0 free to mean that no release is shown.
    const uint64_t generation = ++choiceGeneration_;
    struct Answer {
        std::optional<MBRelease> release;
        std::optional<std::string> coverData;
        std::optional<QImage> cover;
        std::optional<QString> error;
    };
    offMain(
        this,
        [client = services_.client, id = hit.id] {
            Answer a;
            try {
                a.release = client->release(id);
            } catch (const std::exception& e) {
                a.error = describe(e);
                // Without the release there is nothing to preview, so the cover is not requested.
                // A failed cover, in contrast, still lets the preview open.
                return a;
            }
            try {
                std::string bytes = client->frontCover(id, true);
                // Bytes that are not an image are no cover: they are never saved.
                const QImage image = CoverFile::decode(bytes);
                if (!image.isNull()) {
                    a.cover = image;
                    a.coverData = std::move(bytes);
                }
            } catch (const std::exception&) {
                // No cover: the preview says so.
            }
            return a;
        },
        [this, generation](Answer a) {
            // Only the latest choice is previewed.
            if (generation != choiceGeneration_) return;
            loadingRelease_ = false;
            if (a.error) {
                setError(a.error);
                refresh();
                return;
            }
            // The original bytes go to the run and the decoded image to the preview; either both
            // are set or neither is.
            coverData_ = std::move(a.coverData);
            cover_ = std::move(a.cover);
            // Saving the cover is switched on again for each release that has one, while the
            // choice about writing tags carries over from the last preview.
            saveCover_ = coverData_.has_value();
            release_ = std::move(a.release);
            done_.reset();
            shownRelease_ = generation;
            showPreview();
            refresh();
        });
}

void TagFixerSheet::showPreview() {
    // The old pane can be deleted directly because this is called from a posted answer, not from
    // one of the pane's own signals. release_ must be set, as it is dereferenced next.
    delete preview_;
    preview_ = new FixerPreviewPane(album_, *release_, cover_, coverData_.has_value(), writeTags_, saveCover_, previewHost_);
    previewHost_->layout()->addWidget(preview_);
    connect(preview_, &FixerPreviewPane::back, this, &TagFixerSheet::backToResults);
    connect(preview_, &FixerPreviewPane::applyRequested, this, &TagFixerSheet::apply);
    // The options are mirrored here so that apply can read them and a later pane can start from
    // them. The track matches stay in the pane until apply asks for them.
    connect(preview_, &FixerPreviewPane::optionsChanged, this, [this] {
        writeTags_ = preview_->writeTags();
        saveCover_ = preview_->saveCover();
        emit stateChanged();
    });
}

// The pane is only hidden by refresh, not deleted, as this runs from its own signal. A run in
// progress goes on, but resetting shownRelease_ cuts it off from the display.
void TagFixerSheet::backToResults() {
    release_.reset();
    done_.reset();
    shownRelease_ = 0;
    refresh();
}

void TagFixerSheet::apply() {
    // Needs a shown release and at least one of the two options, and refuses a second run while
    // one is active or once this preview is done.
    if (!release_ || !preview_ || applying_ || done_ || !(writeTags_ || saveCover_)) return;
    // Everything the run needs is taken now: a release chosen meanwhile
    // cannot lend it its cover.
    FixerPlan plan{*release_,  preview_->matches(), writeTags_,     saveCover_,
                   coverData_, std::nullopt,         album_.title(), album_.artist()};
    // Without tracks the plan's folder stays unset instead of becoming an empty path.
    if (!album_.tracks().empty()) plan.folder = folder();
    applying_ = true;
    progress_ = 0;
    setError(std::nullopt);
    refresh();
    // Ties the run to its preview. If choice 3 is being applied and the user goes back and opens
    // choice 4, progress and summary of run 3 no longer match and are not shown on the new pane.
    const uint64_t run = shownRelease_;
    QPointer<TagFixerSheet> self(this);
    offMain(
        this,
        [plan = std::move(plan), self, run] {
            return FixerApply::run(plan, [self, run](double fraction) {
                MainLoop::post([self, run, fraction] {
                    if (!self || self->shownRelease_ != run) return;
                    self->progress_ = fraction;
                    self->refresh();
                });
            });
        },
        [this, run](FixerOutcome outcome) {
            // With no snapshot the library is not re-read, and the preview stays ready for another
            // attempt. The outcome must carry an error text here.
            if (outcome.snapshotFailed) {
                applying_ = false;
                setError(text(*outcome.error));
                refresh();
                return;
            }
            std::vector<std::string> paths;
            for (const Track& t : album_.tracks()) paths.push_back(t.path);
            const std::string firstPath = paths.empty() ? std::string() : paths.front();
            // offMain only vouches for the sheet up to this point. The re-read ends later, so its
            // callback gets its own guard and copies of what it uses before testing it.
            QPointer<TagFixerSheet> self(this);
            Library* library = services_.library;
            ArtworkStore* artwork = services_.artwork;
            const std::string oldKey = album_.id();
            library->reindex(paths, [self, library, artwork, firstPath, oldKey, run, outcome] {
                // The covers under the album's new key and its old one reload.
                for (const Track& t : library->tracks())
                    if (t.path == firstPath) {
                        artwork->invalidate(albumKey(t));
                        break;
                    }
                artwork->invalidate(oldKey);
                if (!self) return;
                // Cleared whichever release is shown, otherwise a preview opened during the run
                // could never be applied.
                self->applying_ = false;
                if (outcome.error) self->setError(text(*outcome.error));
                // A run for a release no longer shown leaves that preview alone.
                if (self->shownRelease_ == run) {
                    self->done_ = text(outcome.summary());
                    if (self->preview_) self->preview_->setDone(self->done_);
                }
                self->refresh();
            });
        });
}

void TagFixerSheet::setError(std::optional<QString> message) {
    error_ = std::move(message);
    // The line is rebuilt for each message, and an empty message just removes it. A new one goes
    // to the end of the sheet's column, below the panes.
    delete errorLine_;
    errorLine_ = nullptr;
    if (error_) {
        errorLine_ = symbolLabel("exclamationmark.triangle.fill", *error_, Theme::warn(), sized(13), this);
        errorLine_->setObjectName("error");
        layout()->addWidget(errorLine_);
    }
}

void TagFixerSheet::refresh() {
    searchButton_->setEnabled(!searching_ && !(artistQ_->text().isEmpty() && albumQ_->text().isEmpty()));
    searchingLabel_->setVisible(searching_);
    loadingLabel_->setVisible(loadingRelease_);
    if (loadingRelease_) {
        loadingLabel_->resize(180, 36);
        // Centres the label: in a list 780 by 400 it lands at 300, 182. Raising it keeps it above
        // the list's contents.
        loadingLabel_->move((list_->width() - 180) / 2, (list_->height() - 36) / 2);
        loadingLabel_->raise();
    }
    // Dropping release_ is all it takes to return to the results; the search pane keeps its list.
    panes_->setCurrentWidget(release_ ? previewHost_ : searchPane_);
    if (preview_) preview_->setVisible(release_.has_value());
    if (preview_ && release_) preview_->setApplying(applying_, progress_);
    emit stateChanged();
}

}  // namespace quavel
