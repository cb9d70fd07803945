/*
 * Shows one artist: hero, biography and facts cards, notes, album grids and a line for a running
 * credits crawl. The content is rebuilt whole by build() when the lists in albums_ change or the
 * width crosses a layout limit, while play counts and the artist lookup update the existing
 * widgets. Whatever must outlive a rebuild, such as info_ and the lists, is kept in the page and
 * applied again at the end of build(). Showing the page starts a lookup, and generation_ tells the
 * current one from those that were overtaken or left behind by hiding.
 */
#include "UI/Pages/ArtistPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include "Info/CreditsBuilder.h"
#include "Info/MusicInfoService.h"
#include "Library/CreditIndex.h"
#include "Library/Library.h"
#include "Platform/Clock.h"
#include "Platform/Random.h"
#include "Player/Player.h"
#include "Player/Radio.h"
#include "Records/FormatText.h"
#include "Records/Loc.h"
#include "Platform/Debounce.h"
#include "Stores/PlayStats.h"
#include "UI/Kit/Eyebrow.h"
#include "UI/Kit/FittedTitle.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/PillButton.h"
#include "UI/Kit/SectionTitle.h"
#include "UI/Kit/Symbols.h"
#include "UI/Pages/AdaptiveGridLayout.h"
#include "UI/Pages/AlbumPageText.h"
#include "UI/Pages/AlbumTile.h"
#include "UI/Pages/ArtistCards.h"
#include "UI/Pages/ArtistPortrait.h"
#include "UI/Pages/CoverCache.h"
#include "UI/Pages/FlowLayout.h"
#include "UI/Pages/GradientButton.h"
#include "UI/Pages/HomeParts.h"
#include "UI/Pages/NotesCard.h"
#include "UI/Pages/PageBackdrop.h"
#include "UI/Pages/PageFrame.h"
#include "UI/Pages/PageLook.h"
#include "UI/Pages/PageSpinner.h"
#include "UI/Pages/TrackActions.h"

namespace quavel {

namespace {

PageBackdrop::Look artistLook() {
    PageBackdrop::Look look;
    look.height = 700;
    look.coverOpacity = 0.45;
    look.maskMiddle = 0.5;
    look.veilTop = 0.2;
    look.veilHasMiddle = false;
    look.veilEnd = 0.8;
    return look;
}

// One counter, a large figure and a small caption on a common baseline. The accessible name holds
// both, as in "3 ÁLBUMES", and counterTexts() reads it back through the object name "stat".
QWidget* stat(int64_t value, const QString& label, QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("stat"));
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    row->addWidget(HomeParts::label(QString::number(value), Fonts::text(22, QFont::Bold), HomeStyle::fg(), w), 0,
                   Qt::AlignBaseline);
    QFont small = Fonts::mono(10.5, QFont::DemiBold);
    small.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    row->addWidget(HomeParts::label(label.toUpper(), small, HomeStyle::muted(), w), 0, Qt::AlignBaseline);
    w->setAccessibleName(QString::number(value) + " " + label.toUpper());
    return w;
}

}  // namespace

// Services missing from the context fall back on the shared ones, and the statistics on the
// player's own, so context.player must be set when context.stats is not.
ArtistPage::ArtistPage(const PageContext& context, std::string name, std::optional<std::string> mbid, QWidget* parent)
    : QWidget(parent), context_(context), name_(std::move(name)), mbid_(std::move(mbid)),
      service_(context.info ? *context.info : MusicInfoService::shared()),
      index_(context.credits ? *context.credits : CreditIndex::shared()),
      stats_(context.stats ? *context.stats : context.player->stats()), albums_(name_, mbid_) {
    setObjectName(QStringLiteral("ArtistPage"));
    setWindowTitle(QString::fromStdString(name_));
    if (mbid_) setProperty("mbid", QString::fromStdString(*mbid_));
    setPalette(PageFrame::darkPalette());
    // The page paints its own background in paintEvent, so Qt must not fill it first.
    setAutoFillBackground(false);
    backdrop_ = new PageBackdrop(*this, artistLook(), context_.artwork);
    covers_ = new CoverCache(440, context_.artwork, this);
    const Clock& clock = context_.clock ? *context_.clock : Clock::system();
    // Index changes reach refresh() through this delay; library changes and the start or end of a
    // crawl go there directly.
    crawlRefresh_ = std::make_unique<Debounce>(clock, kCrawlRefresh, [this] { refresh(); });
    QVBoxLayout* column = nullptr;
    scroll_ = PageFrame::scroll(*this, column);
    // The page is as wide as what its content gets: a scroll bar that shows takes its part.
    scroll_->viewport()->installEventFilter(this);
    // An empty placeholder, so that the first build() finds an old content widget in the column to
    // replace, just as later ones do.
    content_ = new QWidget;
    column->addWidget(content_);
    // The lists come first because build() reads them and does not work them out itself.
    albums_.update(*context_.library, index_, indexRevision_);
    build();

    connect(context_.library, &Library::albumsChanged, this, &ArtistPage::refresh);
    connect(&stats_, &PlayStats::changed, this, &ArtistPage::followStats);
    for (auto signal : {&CreditIndex::peopleChanged, &CreditIndex::progressChanged})
        connect(&index_, signal, this, &ArtistPage::indexChanged);
    // The revision must move here too: refresh() builds only when it does, and the crawl line is
    // set in build(). The waiting update is cancelled since this one covers it.
    connect(&index_, &CreditIndex::crawlingChanged, this, [this] {
        ++indexRevision_;
        crawlRefresh_->cancel();
        refresh();  // the crawl line comes and goes at once
    });
}

// Moving the generation on makes a lookup still under way count as overtaken.
ArtistPage::~ArtistPage() { ++generation_; }

bool ArtistPage::stackedHero(double width) { return width < kStackedBelow; }

void ArtistPage::indexChanged() {
    // Counted for every signal, even while an update is waiting, so the one that fires sees the
    // newest state. Arming only when nothing is pending keeps a steady stream of changes from
    // pushing the update back: signals at 0, 0.3 and 0.6 seconds share the one armed at 0.
    ++indexRevision_;
    // While a crawl runs the index changes album after album: one update a second.
    if (!crawlRefresh_->pending()) crawlRefresh_->arm();
}

bool ArtistPage::refreshIfDue() { return crawlRefresh_->fireIfDue(); }

// Without a moved revision the widgets stay as they are, which makes this cheap to call on every
// show.
void ArtistPage::refresh() {
    const bool changed = albums_.update(*context_.library, index_, indexRevision_);
    if (changed) build();
}

// Summed afresh at each call over the artist's tracks, so on an album they merely appear on just
// their own tracks count.
int64_t ArtistPage::plays() const {
    int64_t total = 0;
    for (const Track& t : albums_.tracks()) total += stats_.playCount(t.path);
    return total;
}

QString ArtistPage::kindText() const { return kind_ ? kind_->text() : QString(); }

QStringList ArtistPage::counterTexts() const {
    QStringList out;
    if (!counters_) return out;
    for (QWidget* w : counters_->findChildren<QWidget*>(QStringLiteral("stat"))) out << w->accessibleName();
    return out;
}

// Builds the top block and points kind_, nameLabel_, counters_ and the button members at its new
// widgets. The caption and the counters are left empty here; build() fills them once the whole
// content is in place.
QWidget* ArtistPage::hero(QWidget* parent) {
    const bool wide = AlbumPageText::wide(width_);
    // On a narrow page the portrait stands above the name, which then has the page's whole width.
    const bool stacked = stackedHero(width_);
    auto* hero = new QWidget(parent);
    hero->setObjectName(QStringLiteral("hero"));
    // The cast gives both branches a common type, which the conditional operator could not find
    // between the two layout classes.
    QBoxLayout* row = stacked ? static_cast<QBoxLayout*>(new QVBoxLayout(hero)) : new QHBoxLayout(hero);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(stacked ? 24 : 40);
    ArtistPortrait::Look look;
    look.size = wide ? 250 : 180;
    look.ring = 3;
    look.ringOpacity = 0.8;
    look.shadowOpacity = 0.6;
    look.shadowRadius = 36;
    look.shadowDrop = 18;
    row->addWidget(new ArtistPortrait(context_, name_, look, hero), 0, stacked ? Qt::AlignLeft : Qt::AlignBottom);

    auto* text = new QWidget(hero);
    auto* column = new QVBoxLayout(text);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    kind_ = new Eyebrow(QString(), text);
    column->addWidget(kind_);
    QFont nameFont = Fonts::text(wide ? 64 : 44, QFont::Black);
    nameFont.setLetterSpacing(QFont::AbsoluteSpacing, -1.4);
    nameLabel_ = HomeParts::title(QString::fromStdString(name_), nameFont, 2, 0.7, text);
    column->addWidget(nameLabel_);

    // The counters and the buttons wrap onto a second row on a narrow page.
    counters_ = new QWidget(text);
    // The layout installs itself on counters_; followStats() later reaches it through
    // counters_->layout().
    new FlowLayout(18, counters_);
    column->addWidget(counters_);

    // Without tracks no buttons are made, and the members must not keep pointing at those of the
    // replaced content.
    play_ = shuffle_ = radio_ = nullptr;
    const std::vector<Track>& tracks = albums_.tracks();
    if (!tracks.empty()) {
        auto* buttonBox = new QWidget(text);
        auto* buttons = new FlowLayout(10, buttonBox);
        buttons->setCentredInRows(true);
        buttons->setContentsMargins(0, 6, 0, 0);
        Player* player = context_.player;
        play_ = new GradientButton(PageLook::loc("Reproducir todo"), "play.fill", 22, text);
        // The tracks are read at the click, not captured at build time, so playback gets the list
        // as it then stands. The same goes for the two buttons below.
        connect(play_, &QPushButton::clicked, this, [this, player] { player->play(albums_.tracks(), 0); });
        buttons->addWidget(play_);
        shuffle_ = new PillButton(PageLook::loc("ALEATORIO"), text);
        connect(shuffle_, &QPushButton::clicked, this, [this, player] {
            Random& random = context_.actions.random ? *context_.actions.random : Random::system();
            player->play(TrackActions::shuffled(albums_.tracks(), random), 0);
        });
        buttons->addWidget(shuffle_);
        radio_ = new PillButton(PageLook::loc("RADIO"), text);
        connect(radio_, &QPushButton::clicked, this, [this, player] {
            Radio* radio = context_.actions.radio ? context_.actions.radio : &Radio::shared();
            radio->start(albums_.tracks(), *player);
        });
        buttons->addWidget(radio_);
        column->addWidget(buttonBox);
    }
    // The text takes the remaining room. Stacked, it has no alignment and so fills the full width;
    // side by side, it sits at the bottom, level with the portrait.
    row->addWidget(text, 1, stacked ? Qt::Alignment() : Qt::AlignBottom);
    return hero;
}

// Makes one titled grid, of the credited albums with their roles as captions when appears is set,
// otherwise of the own albums without captions. It also records what it shows for gridTitles() and
// gridItems(), one entry in each per grid, so equal indices belong together.
QWidget* ArtistPage::grid(const QString& eyebrow, const QString& title, QWidget* parent, bool appears) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    column->addWidget(new SectionTitle(eyebrow, title, box));
    auto* host = new QWidget(box);
    auto* layout = new AdaptiveGridLayout(180, 230, 24, 28, host);
    QStringList items;
    auto add = [&](const Album& album, const QString& caption) {
        layout->addWidget(new AlbumTile(context_, album, 0, *covers_, host, caption));
        // Recorded as "Title", or "Title|caption" when there is one.
        items << QString::fromStdString(album.title()) + (caption.isEmpty() ? QString() : "|" + caption);
    };
    if (appears) {
        for (const auto& [album, roles] : albums_.appearsOn()) {
            std::string joined;
            // The separator goes before every role but the first, so two roles read "A · B" and a
            // single one stands alone.
            for (size_t i = 0; i < roles.size(); ++i) joined += (i ? " · " : "") + CreditsBuilder::shown(roles[i]);
            add(album, QString::fromStdString(joined));
        }
    } else {
        for (const Album& album : albums_.own()) add(album, {});
    }
    // The grid's height depends on how many columns fit the width it gets, and the policy says so
    // to the layouts around it.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    host->setSizePolicy(policy);
    column->addWidget(host);
    gridTitles_ << title;
    gridItems_.push_back(items);
    return box;
}

// Replaces the whole content: new widgets are made from albums_ and the current width, swapped in
// for the old ones, and then given the state the page keeps. Widget pointers taken before a build
// are stale after it.
void ArtistPage::build() {
    ++builds_;
    built_ = true;
    // The layout choices made now are remembered, so that a resize can tell whether it would
    // choose differently.
    builtWide_ = AlbumPageText::wide(width_);
    builtStacked_ = stackedHero(width_);
    gridTitles_.clear();
    gridItems_.clear();
    // The old content stays in place until the new one is complete, and replace() then swaps them.
    QWidget* old = content_;
    content_ = new QWidget;
    auto* stack = new QVBoxLayout(content_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(44);
    stack->addWidget(hero(content_));

    bio_ = new ArtistBioCard(context_, name_, content_);
    facts_ = new ArtistFactsCard(content_);
    // The key uses the folded name, so spellings of the artist that fold alike share their notes.
    notes_ = PageFrame::notesFor("artist:" + albums_.folded(), context_.notes, content_);
    PageFrame::mainBlock(stack, bio_, {facts_, notes_}, builtWide_, content_);
    if (!albums_.own().empty())
        stack->addWidget(grid(PageLook::loc("En tu biblioteca"), PageLook::loc("Discografía"), content_, false));
    if (!albums_.appearsOn().empty())
        stack->addWidget(grid(PageLook::loc("Créditos"), PageLook::loc("También aparece en"), content_, true));
    // The crawl row is always made and then shown or hidden below, so crawl_ and crawlText_ are
    // valid after every build.
    crawl_ = new QWidget(content_);
    auto* crawlRow = new QHBoxLayout(crawl_);
    crawlRow->setContentsMargins(0, 0, 0, 0);
    crawlRow->setSpacing(8);
    crawlRow->addWidget(new PageSpinner(14, crawl_), 0, Qt::AlignVCenter);
    crawlText_ = HomeParts::label(QString(), Fonts::text(12), HomeStyle::muted(), crawl_);
    crawlRow->addWidget(crawlText_, 1, Qt::AlignVCenter);
    stack->addWidget(crawl_);
    // The stretch takes up spare height, keeping a short page's parts at the top.
    stack->addStretch(1);

    PageFrame::replace(old, content_);

    // State the rebuilt parts show.
    const bool group = info_ && info_->value && info_->value->type && *info_->value->type == "Group";
    // info_ survives the rebuild, so a sheet already received is shown again without a new
    // request; with no answer yet the caption stays on "Artista" and the biography shows its
    // spinner.
    kind_->setCaption(PageLook::loc(group ? "Grupo" : "Artista"));
    bio_->set(info_);
    facts_->set(info_, albums_.entry());
    followStats();
    const bool crawling = index_.crawling();
    crawl_->setVisible(crawling);
    if (crawling) {
        const auto progress = index_.progress();
        crawlText_->setText(PageLook::loc(
            "Leyendo los créditos de tu biblioteca: %@ de %@ álbumes. Esta página se completa sola.",
            {FormatText::decimal(progress.done), FormatText::decimal(progress.total)}));
    }
    // The backdrop comes from the first track of the first own album, or of the first credited
    // album when there are no own ones. If that album has no tracks, or there is no album, an
    // empty track is passed on.
    std::optional<Track> backdrop;
    const Album* first = !albums_.own().empty()          ? &albums_.own().front()
                         : !albums_.appearsOn().empty() ? &albums_.appearsOn().front().first
                                                         : nullptr;
    if (first && !first->tracks().empty()) backdrop = first->tracks().front();
    backdrop_->setTrack(backdrop);
}

// Refills the counter row without touching the rest of the page. It runs at the end of each build
// and whenever the statistics change.
void ArtistPage::followStats() {
    if (!counters_) return;
    QLayout* row = counters_->layout();
    // takeAt() hands the item over, and a layout does not own its widgets, so both are deleted
    // here, the widget first because it is reached through the item.
    while (QLayoutItem* item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const int64_t albums = int64_t(albums_.own().size());
    const auto tracks = int64_t(albums_.tracks().size());
    const int64_t played = plays();
    const auto word = [](int64_t n, const char* one, const char* many) {
        return QString::fromStdString(Loc::plural(n, one, many));
    };
    row->addWidget(stat(albums, word(albums, "álbum", "álbumes"), counters_));
    row->addWidget(stat(tracks, word(tracks, "pista", "pistas"), counters_));
    row->addWidget(stat(played, word(played, "reproducción", "reproducciones"), counters_));
}

QStringList ArtistPage::gridTitles() const { return gridTitles_; }
std::vector<QStringList> ArtistPage::gridItems() const { return gridItems_; }
// Asks whether the line itself was hidden, not whether it is on screen, so the text is also
// reported while the page is not showing.
QString ArtistPage::crawlText() const { return crawl_ && !crawl_->isHidden() ? crawlText_->text() : QString(); }

// Starts a new lookup and puts the cards back to their loading state. Raising the generation first
// makes the answers to earlier lookups fall through the check in the callback.
void ArtistPage::load() {
    const uint64_t generation = ++generation_;
    info_.reset();
    if (bio_) bio_->set(info_);
    if (facts_) facts_->set(info_, albums_.entry());
    if (kind_) kind_->setCaption(PageLook::loc("Artista"));
    // The answer may come after the page is gone; the guarded pointer is null by then, and it has
    // to be tested before generation_ is read through it.
    QPointer<ArtistPage> self(this);
    service_.artist(name_, false, [self, generation](InfoResult<ArtistInfo> result) {
        if (!self || self->generation_ != generation) return;
        // Stored before the cards are set, so that a later build() can show the same answer again.
        self->info_ = std::move(result);
        const auto& i = self->info_;
        const bool group = i->value && i->value->type && *i->value->type == "Group";
        self->kind_->setCaption(PageLook::loc(group ? "Grupo" : "Artista"));
        self->bio_->set(self->info_);
        self->facts_->set(self->info_, self->albums_.entry());
    });
}

void ArtistPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as a minimised window being restored;
    // they should not throw the sheet away and ask again.
    if (event->spontaneous()) return;
    refresh();
    load();
}

void ArtistPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // An answer arriving while the page is hidden is dropped; the next show asks anew.
    if (!event->spontaneous()) ++generation_;
}

bool ArtistPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) {
        // width_ is the viewport's width, without a visible scroll bar, and the layout choices go
        // by it and not by the page's own width.
        width_ = scroll_->viewport()->width();
        // Rebuilds only when a limit is crossed; in between, the layouts adapt by themselves.
        // built_ holds back resizes that come before the first build.
        if (built_ && (AlbumPageText::wide(width_) != builtWide_ || stackedHero(width_) != builtStacked_)) build();
    }
    return QWidget::eventFilter(watched, event);
}

void ArtistPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    backdrop_->paint(p, width(), height());
}

}  // namespace quavel
