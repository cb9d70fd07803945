/*
 * Lays out the top block of the album page and fills it from two sources: album info, handed in
 * through setInfo, and the play statistics, read again by followStats. The constructor builds the
 * rows once and picks the arrangement from the width it is given, so a change between wide and
 * narrow needs a new header, while setCoverSide only resizes the cover. The editions and actions
 * widgets come from the page and join the header's own layout. Eyebrow, meta line and chips start
 * empty and get their first content from the same two calls that update them later.
 */
#include "UI/Pages/AlbumHeader.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Records/QualityTier.h"
#include "Stores/PlayStats.h"
#include "UI/Kit/ArtworkView.h"
#include "UI/Kit/FittedTitle.h"
#include "UI/Kit/Eyebrow.h"
#include "UI/Kit/FormatBadge.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/QualityBadgeView.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/TabChain.h"
#include "UI/Kit/Theme.h"
#include "UI/Pages/AlbumTilePainter.h"
#include "UI/Pages/FlowLayout.h"
#include "UI/Pages/HomeParts.h"
#include "UI/Pages/PageLink.h"
#include "UI/Pages/PageLook.h"

namespace quavel {

namespace {

// The shadow's blur and how far it is moved down. paintEvent halves the blur to 22 and leaves
// twice that, 44, as a margin on each side.
constexpr int kShadowBlur = 44;
constexpr int kShadowDrop = 24;

// The cover with its deep shadow; a click asks for the zoom.
class CoverButton : public PageLink {
public:
    CoverButton(const Album& album, double side, ArtworkStore* covers, std::function<void()> click, QWidget* parent)
        : PageLink(std::move(click), parent, 16) {
        setObjectName(QStringLiteral("cover"));
        setToolTip(PageLook::loc("Ver la portada a tamaño completo"));
        setAccessibleName(toolTip());
        // An album without tracks gives the artwork view no track at all.
        std::optional<Track> first;
        if (!album.tracks().empty()) first = album.tracks().front();
        art_ = new ArtworkView(first, 1400, 16, this, covers);
        art_->setAlwaysDark(true);
        setSide(side);
    }
    // The fraction is cut off, so 320.8 becomes 320. The fixed size keeps the layout from
    // stretching the button, and the header's paintEvent reads the shadow's place from the
    // resulting geometry.
    void setSide(double side) {
        side_ = int(side);
        // Room below and around for the shadow.
        setFixedSize(side_, side_);
        art_->setGeometry(0, 0, side_, side_);
        update();
    }

    int side() const { return side_; }

private:
    ArtworkView* art_ = nullptr;
    int side_ = 0;
};

// The artist's name in the page gradient, a link as wide as the name.
class ArtistLink : public PageLink {
public:
    ArtistLink(const QString& name, std::function<void()> open, QWidget* parent) : PageLink(std::move(open), parent) {
        setObjectName(QStringLiteral("artistLink"));
        setAccessibleName(name);
        // Maximum keeps the link from growing past the name, so the free space of the row is not
        // clickable.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new GradientText(name, Fonts::text(24, QFont::DemiBold), Qt::AlignLeft, this));
    }
};

QWidget* chip(const std::string& symbol, const QString& text, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* icon = new QLabel(w);
    // Rendered for the screen's pixel ratio, so the symbol stays sharp on dense displays.
    icon->setPixmap(Symbols::pixmap(symbol, 14, HomeStyle::copper(), w->devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addWidget(HomeParts::label(text, Fonts::mono(11.5), HomeStyle::muted(), w), 0, Qt::AlignVCenter);
    return w;
}

}  // namespace

// Adds up the album's tracks: plays of 3, 0 and 5 give 8, each favourite track counts once, and
// the latest of the last-played times wins. If no track has such a time, lastPlayed stays empty.
AlbumPageText::Figures AlbumHeader::figures(const Album& album, const PlayStats& stats) {
    AlbumPageText::Figures f;
    for (const Track& t : album.tracks()) {
        f.plays += stats.playCount(t.path);
        if (stats.isFavorite(t.path)) ++f.favourites;
        if (auto last = stats.lastPlayed(t.path))
            if (!f.lastPlayed || *last > *f.lastPlayed) f.lastPlayed = last;
    }
    f.added = album.addedAt();
    return f;
}

// album and parts are moved from in the initialiser list, so the body must read album_ and parts_.
// wide_ is settled here and does not follow later widths.
AlbumHeader::AlbumHeader(Album album, PlayStats& stats, double width, Parts parts, QWidget* parent)
    : QWidget(parent), album_(std::move(album)), stats_(stats), parts_(std::move(parts)),
      wide_(AlbumPageText::wide(width)) {
    setObjectName(QStringLiteral("hero"));
    QBoxLayout* arrangement = wide_ ? static_cast<QBoxLayout*>(new QHBoxLayout(this)) : new QVBoxLayout(this);
    arrangement->setContentsMargins(0, 0, 0, 0);
    arrangement->setSpacing(wide_ ? 44 : 28);

    cover_ = new CoverButton(album_, AlbumPageText::coverSide(width), parts_.covers, parts_.zoom, this);
    // On a wide page the cover and the text share a bottom edge; on a narrow one the cover stands
    // at the left above the text.
    arrangement->addWidget(cover_, 0, wide_ ? Qt::AlignBottom : Qt::AlignLeft);

    auto* text = new QWidget(this);
    auto* column = new QVBoxLayout(text);
    column->setContentsMargins(0, 0, 0, 6);
    column->setSpacing(14);
    eyebrow_ = new Eyebrow(QString(), text);
    column->addWidget(eyebrow_);
    QFont titleFont = Fonts::text(wide_ ? 60 : 44, QFont::Black);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -1.4);
    // Up to three lines, the font stepping down before the last is cut with "…".
    auto* title = HomeParts::title(QString::fromStdString(album_.title()), titleFont, 3, 0.7, text);
    title->setObjectName(QStringLiteral("title"));
    column->addWidget(title);
    artist_ = new ArtistLink(QString::fromStdString(album_.artist()), parts_.openArtist, text);
    column->addWidget(artist_);
    meta_ = HomeParts::label(QString(), Fonts::mono(13), HomeStyle::muted(), text);
    meta_->setObjectName(QStringLiteral("meta"));
    column->addWidget(meta_);

    badges_ = new QWidget(text);
    auto* badgeRow = new QHBoxLayout(badges_);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->setSpacing(8);
    if (const auto tier = AlbumPageText::qualityTier(album_)) {
        // best() is dereferenced without a check, so a quality tier has to imply that the album
        // has a best track.
        const Track best = *album_.best();
        badgeRow->addWidget(new QualityBadgeView(*tier, QString::fromStdString(QualityBadge::detail(best)), 1.25, badges_),
                            0, Qt::AlignVCenter);
    }
    for (const Track& t : AlbumPageText::formats(album_))
        badgeRow->addWidget(new FormatBadge(QString::fromStdString(t.formatLabel()), Theme::dyn(formatColor(t), true), badges_), 0,
                            Qt::AlignVCenter);
    badgeRow->addStretch(1);
    column->addWidget(badges_);
    // The column makes each part a child of the text block, so from here on the parts are
    // destroyed with the header.
    if (parts_.editions) column->addWidget(parts_.editions);
    if (parts_.actions) {
        column->addSpacing(8);
        column->addWidget(parts_.actions);
    }
    chips_ = new QWidget(text);
    // A long row (plays, favourites, dates) wraps rather than widening the page.
    chipRow_ = new FlowLayout(18, chips_);
    chipRow_->setContentsMargins(0, 4, 0, 0);
    column->addWidget(chips_);
    arrangement->addWidget(text, 1, wide_ ? Qt::AlignBottom : Qt::Alignment());

    // Tab reads the header as the eye does: the cover, the artist, the editions, then the buttons.
    QWidget* last = artist_;
    // A missing part is skipped and the chain goes on from the one before: without editions, the
    // buttons follow the artist directly.
    for (QWidget* part : std::initializer_list<QWidget*>{parts_.editions, parts_.actions})
        if (part) {
            TabChain::placeAfter(*last, *part);
            last = part;
        }

    // With no info yet, the two lines show what the album alone can tell.
    setInfo(std::nullopt);
    followStats();
}

// Both lines are worked out afresh from the album and the info, so passing nullopt takes an
// earlier answer off the screen again.
void AlbumHeader::setInfo(const std::optional<InfoResult<AlbumInfo>>& info) {
    info_ = info;
    eyebrow_->setCaption(QString::fromStdString(AlbumPageText::eyebrow(album_, info_)));
    meta_->setText(QString::fromStdString(AlbumPageText::metaLine(album_, info_)));
}

// The cast holds because the constructor puts nothing but a CoverButton in cover_; the member is a
// plain QWidget since that class is local to this source file.
void AlbumHeader::setCoverSide(double side) { static_cast<CoverButton*>(cover_)->setSide(side); }

// Works out the chips for the current time, taken from the page's clock if one was given and else
// from the system, in seconds. The widgets are replaced only when a text differs, so a statistics
// change that reads the same causes no new layout.
void AlbumHeader::followStats() {
    const double now = parts_.now ? parts_.now() : double(QDateTime::currentSecsSinceEpoch());
    const auto chips = AlbumPageText::chips(figures(album_, stats_), now);
    QStringList texts;
    for (const auto& c : chips) texts << QString::fromStdString(c.text);
    if (texts == chipTexts_ && chipRow_->count() > 0) return;
    chipTexts_ = texts;
    // takeAt hands over the layout item but leaves its widget alive under chips_, so both are
    // deleted.
    while (QLayoutItem* item = chipRow_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& c : chips) chipRow_->addWidget(chip(c.symbol, QString::fromStdString(c.text), chips_));
}

// A widget cannot paint outside its own rectangle, and a parent paints before its children, so the
// shadow ends up beneath the cover.
void AlbumHeader::paintEvent(QPaintEvent*) {
    // The cover's shadow reaches past the cover, so the header draws it.
    const QRect c = cover_->geometry();
    if (c.width() <= 0) return;
    QPainter p(this);
    // A cover 300 wide at (0, 0) gets a blur of 22 and a margin of 44, so the image is drawn at
    // (−44, −20) and is 388 on each side.
    const int blur = kShadowBlur / 2, margin = 2 * blur;
    const QImage& shadow = AlbumTilePainter::shadow(c.width(), 16, blur, 0.65);
    p.drawImage(QRect(c.x() - margin, c.y() - margin + kShadowDrop, c.width() + 2 * margin, c.height() + 2 * margin),
                shadow);
}

QString AlbumHeader::eyebrowText() const { return eyebrow_->text(); }
QString AlbumHeader::metaText() const { return meta_->text(); }
QStringList AlbumHeader::chipTexts() const { return chipTexts_; }

// Looks for format badges only, so the quality badge in the same row is left out.
QStringList AlbumHeader::badgeTexts() const {
    QStringList out;
    for (auto* b : badges_->findChildren<FormatBadge*>()) out << b->text();
    return out;
}

}  // namespace quavel
