/*
 * Shows the albums with missing data and keeps that list in step with the library. Construction
 * and each later library revision take the current album list and scan it on the view's serial
 * queue; the result is posted back to the main loop and replaces all the rows at once. A
 * generation counter lets a posted result see that a newer scan has overtaken it. Each row's
 * button passes its album to one callback, by default a new tag fixer sheet.
 */
#include "UI/Tags/ReviewView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "Library/Library.h"
#include "Platform/MainLoop.h"
#include "Platform/SerialQueue.h"
#include "UI/Kit/ArtworkView.h"
#include "UI/Kit/Theme.h"
#include "UI/Pages/PageLook.h"
#include "UI/Tags/TagFixerSheet.h"
#include "UI/Tags/TagSheetLook.h"

namespace quavel {

using TagSheetLook::label;
using TagSheetLook::sized;
using TagSheetLook::text;

ReviewView::ReviewView(const PageContext& context, QWidget* parent, OpenFixer openFixer)
    : QWidget(parent), context_(context), openFixer_(std::move(openFixer)),
      queue_(std::make_unique<SerialQueue>("Quavel.review")) {
    setObjectName(QStringLiteral("ReviewView"));
    if (!openFixer_)
        openFixer_ = [this](const Album& album) {
            // The null client makes the sheet take the shared MusicBrainz client. The sheet
            // deletes itself on close; otherwise closed sheets would pile up as children of this
            // view.
            auto* sheet = new TagFixerSheet(album, {context_.library, nullptr, context_.artwork}, this);
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            sheet->open();
        };
    QVBoxLayout* column = PageLook::scrollingColumn(*this, 12);
    QWidget* page = column->parentWidget();
    column->addWidget(PageLook::heading(PageLook::loc("Por completar"), page));
    auto* intro = PageLook::mutedLabel(PageLook::loc("Álbumes sin artista, sin año, sin portada o con pistas sin título. "
                                                     "Pulsa «Completar…» para buscarlos en MusicBrainz."),
                                       page);
    intro->setWordWrap(true);
    column->addWidget(intro);
    progress_ = new QProgressBar(page);
    // A range from 0 to 0 turns the bar into a busy indicator, as the scan reports no progress.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setMaximumHeight(6);
    column->addWidget(progress_);
    allGood_ = PageLook::mutedLabel(PageLook::loc("Todo en orden: no hay álbumes con datos por completar."), page);
    allGood_->hide();
    column->addWidget(allGood_);
    auto* rows = new QWidget(page);
    list_ = new QVBoxLayout(rows);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(6);
    column->addWidget(rows);
    column->addStretch(1);

    connect(context_.library, &Library::revisionChanged, this, &ReviewView::compute);
    compute();
}

// Defined here because the unique_ptr needs the complete SerialQueue type to delete it, and the
// header only declares it.
ReviewView::~ReviewView() = default;

QWidget* ReviewView::completeButton(size_t row) const { return row < buttons_.size() ? buttons_[row] : nullptr; }

void ReviewView::compute() {
    scanning_ = true;
    progress_->show();
    allGood_->hide();
    const uint64_t generation = ++generation_;
    QPointer<ReviewView> self(this);
    // The album list is read in the capture, still on the calling thread. With scans 4 and 5
    // queued, the result of 4 finds the counter at 5 and is dropped, so the progress bar stays
    // until 5 arrives.
    queue_->async([self, generation, albums = context_.library->albums()] {
        auto rows = ReviewScan::scan(albums);
        MainLoop::post([self, generation, rows = std::move(rows)]() mutable {
            // A newer scan has started: its result replaces this one.
            if (self && self->generation_ == generation) self->display(std::move(rows));
        });
    });
}

void ReviewView::display(std::vector<ReviewRow> rows) {
    rows_ = std::move(rows);
    scanning_ = false;
    progress_->hide();
    allGood_->setVisible(rows_.empty());
    // Emptied before the rows are deleted, so completeButton has no dangling pointer to return.
    buttons_.clear();
    while (QLayoutItem* item = list_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget* host = list_->parentWidget();
    for (const ReviewRow& r : rows_) {
        auto* line = new QWidget(host);
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 3, 0, 3);
        h->setSpacing(12);
        std::optional<Track> first;
        if (!r.album.tracks().empty()) first = *r.album.tracks().begin();
        auto* art = new ArtworkView(first, 120, 3, line);
        art->setFixedSize(44, 44);
        h->addWidget(art);
        auto* titles = new QVBoxLayout;
        titles->setSpacing(2);
        titles->addWidget(label(text(r.album.title()), line, sized(13, QFont::DemiBold)));
        titles->addWidget(label(text(r.album.artist()), line, sized(11), Theme::muted()));
        h->addLayout(titles, 1);
        for (const std::string& issue : r.issues) h->addWidget(TagSheetLook::capsule(text(issue), Theme::warn(), 0.12, line), 0, Qt::AlignVCenter);
        auto* complete = new QPushButton(PageLook::loc("Completar…"), line);
        // The album is captured by value because the next scan replaces rows_.
        connect(complete, &QPushButton::clicked, this, [this, album = r.album] { openFixer_(album); });
        h->addWidget(complete);
        buttons_.push_back(complete);
        list_->addWidget(line);
    }
    emit scanned();
}

}  // namespace quavel
