/*
 * Holds the state of one album's page and hands it to the widgets that show it. The album, the
 * service's three answers and the two expanded-text flags belong to the page, so build can replace
 * the whole content when the library changes or the width crosses between narrow and wide. Showing
 * the page selects the album and calls load, which clears the answers and asks again; each answer
 * is stored first and then passed to its card. generation_ goes up with each load, on hiding and
 * on destruction, and an answer that carries an older number is dropped.
 */
#include "UI/Pages/AlbumPage.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include "Info/MusicInfoService.h"
#include "Library/CreditIndex.h"
#include "Library/Library.h"
#include "Player/Player.h"
#include "Records/AppNav.h"
#include "Stores/ListenLater.h"
#include "Stores/PlayStats.h"
#include "UI/Pages/AlbumActionBar.h"
#include "UI/Pages/AlbumArtistCard.h"
#include "UI/Pages/AlbumCreditsCard.h"
#include "UI/Pages/AlbumEditionsRow.h"
#include "UI/Pages/AlbumSheetCard.h"
#include "UI/Pages/AlbumShelves.h"
#include "UI/Pages/CoverCache.h"
#include "UI/Pages/AlbumHeader.h"
#include "UI/Pages/AlbumPageText.h"
#include "UI/Pages/AlbumTechStrip.h"
#include "UI/Pages/AlbumTrackList.h"
#include "UI/Pages/CoverZoom.h"
#include "UI/Pages/NotesCard.h"
#include "UI/Pages/PageBackdrop.h"
#include "UI/Pages/PageFrame.h"
#include "UI/Pages/PageLook.h"

namespace quavel {

// Most services missing from the context fall back to shared ones, and the statistics to the
// player's own. The player and the library have no fallback and must be set.
AlbumPage::AlbumPage(const PageContext& context, Album album, QWidget* parent)
    : QWidget(parent), context_(context), album_(std::move(album)),
      service_(context.info ? *context.info : MusicInfoService::shared()),
      index_(context.credits ? *context.credits : CreditIndex::shared()),
      stats_(context.stats ? *context.stats : context.player->stats()),
      later_(context.actions.later ? *context.actions.later : ListenLater::shared()),
      nav_(context.nav ? *context.nav : AppNav::shared()) {
    setObjectName(QStringLiteral("AlbumDetailView"));
    setWindowTitle(QString::fromStdString(album_.title()));
    setPalette(PageFrame::darkPalette());
    setAutoFillBackground(false);
    backdrop_ = new PageBackdrop(*this, PageBackdrop::Look{}, context_.artwork);
    covers_ = new CoverCache(440, context_.artwork, this);
    if (!album_.tracks().empty()) backdrop_->setTrack(album_.tracks().front());
    QVBoxLayout* column = nullptr;
    scroll_ = PageFrame::scroll(*this, column);
    // The page is as wide as what its content gets: a scroll bar that shows takes its part.
    scroll_->viewport()->installEventFilter(this);
    content_ = new QWidget;
    column->addWidget(content_);
    build();

    // The handlers look the children up through the page at each signal, because build replaces
    // them; connections made to the children themselves would be lost with them.
    connect(context_.player, &Player::changed, this, [this] {
        if (tracks_) tracks_->followPlayer();
    });
    connect(&stats_, &PlayStats::changed, this, &AlbumPage::followStats);
    connect(&index_, &CreditIndex::peopleChanged, this, [this] {
        if (creditsCard_) creditsCard_->refresh();
    });
    connect(&later_, &ListenLater::keysChanged, this, [this] {
        if (actions_) actions_->followLater();
    });
    // The tracks (a title edited in place), editions, shelves and the
    // artist's album count follow the library.
    connect(context_.library, &Library::albumsChanged, this, &AlbumPage::followLibrary);
}

// Takes the library's new copy of the album, found by id. If the album is no longer there the page
// keeps its old copy, and it is built again either way, since editions, shelves and counts depend
// on the other albums too.
void AlbumPage::followLibrary() {
    for (const Album& a : context_.library->albums())
        if (a.id() == album_.id()) {
            album_ = a;
            setWindowTitle(QString::fromStdString(album_.title()));
            break;
        }
    build();
}

AlbumPage::~AlbumPage() {
    // Leaving for good counts as leaving the screen.
    ++generation_;
    // When QWidget's own destructor hides the page, this class's hideEvent can no longer run, so a
    // page destroyed while showing reports here. One that was hidden before has already done so.
    if (isVisible()) nav_.albumPageLeft(album_.id());
}

// Makes every child anew from the page's state and asks the service nothing. builtWide_ records
// the arrangement, so the event filter can tell when a resize calls for another one.
void AlbumPage::build() {
    builtWide_ = AlbumPageText::wide(width_);
    built_ = true;
    // The previous arrangement goes as a whole; the state it showed is the page's.
    QWidget* old = content_;
    content_ = new QWidget;
    // The content must not fill its background, or it would cover the backdrop painted by the
    // page.
    content_->setAutoFillBackground(false);
    auto* stack = new QVBoxLayout(content_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(44);

    AlbumHeader::Parts parts;
    parts.covers = context_.artwork;
    // The name is copied at build time; a changed artist arrives with the next build.
    parts.openArtist = [nav = context_.navigate, name = album_.artist()] {
        if (nav) nav(ArtistRef{name});
    };
    parts.zoom = [this] { openZoom(); };
    editions_ = AlbumEditionsRow::make(album_, AlbumEditionsRow::editionsOf(album_, context_.library->albums()), nav_, content_);
    parts.editions = editions_;
    actions_ = new AlbumActionBar(context_, album_, later_, this, content_);
    parts.actions = actions_;
    header_ = new AlbumHeader(album_, stats_, width_, std::move(parts), content_);
    // Answers already in hand go straight into the new widgets here and below, so a rebuild does
    // not lose them.
    header_->setInfo(info_);
    stack->addWidget(header_);

    tracks_ = new AlbumTrackList(context_, album_, stats_, content_);
    // The card reports its expanded state back to the page, which keeps the text open across a
    // rebuild. The artist card does the same with moreBio_.
    albumCard_ = new AlbumSheetCard(context_, [this](bool on) { moreText_ = on; }, content_);
    albumCard_->set(info_, moreText_);
    notes_ = PageFrame::notesFor("album:" + album_.id(), context_.notes, content_);
    PageFrame::mainBlock(stack, tracks_, {albumCard_, notes_}, builtWide_, content_);

    creditsCard_ = new AlbumCreditsCard(context_, index_, content_);
    creditsCard_->setCredits(credits_);
    stack->addWidget(creditsCard_);
    artistCard_ = new AlbumArtistCard(context_, album_, width_, [this](bool on) { moreBio_ = on; }, content_);
    artistCard_->set(artistInfo_, moreBio_);
    stack->addWidget(artistCard_);
    techStrip_ = new AlbumTechStrip(album_, context_.library->remoteName(), content_);
    stack->addWidget(techStrip_);
    shelves_ = new AlbumShelves(context_, album_, *covers_, content_);
    stack->addWidget(shelves_);
    // Built again while showing: no first paint to wait for.
    if (isVisible()) shelves_->fillSoon();
    stack->addStretch(1);

    // Comes last, when the child pointers already name the new widgets and nothing here refers to
    // the old content any more.
    PageFrame::replace(old, content_);
}

// Raises the generation and clears what the cards show before asking, so nothing from an earlier
// visit stays on screen. The three requests are independent: their answers may come in any order,
// and one that fails does not hold up the others.
void AlbumPage::load() {
    const uint64_t generation = ++generation_;
    info_.reset();
    moreText_ = false;
    credits_.reset();
    artistInfo_.reset();
    moreBio_ = false;
    if (header_) header_->setInfo(info_);
    if (albumCard_) albumCard_->set(info_, moreText_);
    if (creditsCard_) creditsCard_->setCredits(credits_);
    if (artistCard_) artistCard_->set(artistInfo_, moreBio_);

    QPointer<AlbumPage> self(this);
    // The pointer turns null if the page is deleted before the answer comes, so it is tested
    // first. The number covers a page that still exists: shown (1), hidden (2) and shown again
    // (3), it drops an answer asked for under 1.
    auto current = [self, generation] { return self && self->generation_ == generation; };
    service_.album(album_.title(), album_.artist(), false, [self, current](InfoResult<AlbumInfo> result) {
        if (!current()) return;
        self->info_ = std::move(result);
        if (self->header_) self->header_->setInfo(self->info_);
        if (self->albumCard_) self->albumCard_->set(self->info_, self->moreText_);
    });
    service_.credits(album_.title(), album_.artist(), int(album_.tracks().size()), false,
                     [self, current](InfoResult<AlbumCredits> result) {
                         if (!current()) return;
                         self->creditsArrived(result);
                     });
    service_.artist(album_.artist(), false, [self, current](InfoResult<ArtistInfo> result) {
        if (!current()) return;
        self->artistInfo_ = std::move(result);
        if (self->artistCard_) self->artistCard_->set(self->artistInfo_, self->moreBio_);
    });
}

// Shows the result and also passes on to the credit index what was learnt. An album with no
// credits to be found is marked as scanned, while a failure leaves the index untouched. The card
// is given the result in all four cases.
void AlbumPage::creditsArrived(const InfoResult<AlbumCredits>& result) {
    credits_ = result;
    using Kind = InfoResult<AlbumCredits>::Kind;
    switch (result.kind) {
        case Kind::found:
            // A found answer without a value is recorded as an empty list.
            index_.record(album_, result.value ? result.value->credits : std::vector<Credit>{});
            break;
        case Kind::notFound:
            index_.markScanned(album_.id());
            break;
        case Kind::failed:
        case Kind::switchedOff:
            // Nothing learnt: the crawl asks again later.
            break;
    }
    if (creditsCard_) creditsCard_->setCredits(credits_);
}

void AlbumPage::followStats() {
    if (header_) header_->followStats();
    if (tracks_) tracks_->followStats();
}

void AlbumPage::openZoom() {
    // One zoom at a time; a second request while it is open does nothing.
    if (zoom_) return;
    std::optional<Track> first;
    if (!album_.tracks().empty()) first = album_.tracks().front();
    zoom_ = new CoverZoom(first, context_.artwork, this);
    // The zoom is a child laid over the whole page, outside the layout, so it is raised above the
    // scroll area and given the focus for its keys.
    zoom_->setGeometry(rect());
    connect(zoom_, &CoverZoom::closed, this, &AlbumPage::closeZoom);
    zoom_->show();
    zoom_->raise();
    zoom_->setFocus();
}

// Runs from the zoom's own closed signal, so the widget is deleted later and not in the middle of
// its signal. Clearing the pointer at once lets openZoom make a new one and keeps resizeEvent away
// from the old.
void AlbumPage::closeZoom() {
    if (!zoom_) return;
    zoom_->hide();
    zoom_->deleteLater();
    zoom_ = nullptr;
}

void AlbumPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. The page was not left then, so nothing is loaded again; hideEvent ignores its
    // counterpart for the same reason.
    if (event->spontaneous()) return;
    nav_.setSelectedAlbum(album_);
    load();
}

void AlbumPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;
    ++generation_;  // answers still on their way are dropped
    nav_.albumPageLeft(album_.id());
}

void AlbumPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout manages the zoom, so it is resized by hand.
    if (zoom_) zoom_->setGeometry(rect());
}

bool AlbumPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) {
        // Stored before the choice below, because build reads it. Before the first build only the
        // width is kept; later a crossing between narrow and wide builds the page again, and any
        // other resize just fits the cover.
        width_ = scroll_->viewport()->width();
        if (built_ && AlbumPageText::wide(width_) != builtWide_) build();
        else if (header_) header_->setCoverSide(AlbumPageText::coverSide(width_));
    }
    return QWidget::eventFilter(watched, event);
}

void AlbumPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    backdrop_->paint(p, width(), height());
    // The shelves, far below, wait until the page has shown itself.
    if (shelves_) shelves_->fillSoon();
}

// Fills the shelves before handing them out, so the caller does not depend on the page having been
// painted.
AlbumShelves* AlbumPage::shelves() const {
    if (shelves_) shelves_->fill();
    return shelves_;
}

}  // namespace quavel
