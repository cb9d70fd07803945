/*
 * Turns the list of saved keys into a row of album cards on a tinted, rounded panel. The
 * constructor builds both the row and the empty state, then reload() matches the keys against the
 * library, makes the cards anew and decides which of the two is visible. A change in either the
 * saved list or the library runs reload() again, so nothing is patched in place.
 */
#include "UI/Pages/ListenLaterCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <unordered_map>

#include "Library/Library.h"
#include "Stores/ListenLater.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/SectionTitle.h"
#include "UI/Pages/HomeAlbumCard.h"
#include "UI/Pages/HomeParts.h"
#include "UI/Pages/PageLook.h"
#include "UI/Pages/SideRow.h"

namespace quavel {
namespace {

constexpr double kCorner = 18;

}  // namespace

// The saved list is held by reference and chosen once, here: the one in the context's actions if
// given, else the shared one. It must outlive the card.
ListenLaterCard::ListenLaterCard(const PageContext& context, QWidget* parent)
    : QWidget(parent), context_(context),
      later_(context.actions.later ? *context.actions.later : ListenLater::shared()) {
    setObjectName(QStringLiteral("ListenLaterCard"));
    auto* column = new QVBoxLayout(this);
    // The cards keep room for their shadows at their sides: the row starts
    // that much further left, so the covers line up with the title.
    column->setContentsMargins(38 - HomeAlbumCard::kShadowMargin, 38, 38, 38);
    column->setSpacing(18);
    auto* title = new SectionTitle(PageLook::loc("Guardado"), PageLook::loc("Escuchar más tarde"), this);
    QPalette titleColours = title->palette();
    titleColours.setColor(QPalette::WindowText, HomeStyle::fg());
    title->setPalette(titleColours);
    // The title, the rule and the empty state add back the margin the column gave up, so they
    // start 38 from the card's edge while the row starts further left.
    title->setContentsMargins(HomeAlbumCard::kShadowMargin, 0, 0, 0);
    column->addWidget(title);
    auto* ruleRow = new QHBoxLayout;
    ruleRow->setContentsMargins(HomeAlbumCard::kShadowMargin, 0, 0, 0);
    ruleRow->addWidget(HomeParts::rule(this));
    column->addLayout(ruleRow);

    row_ = HomeParts::row(this);
    column->addWidget(row_);

    empty_ = new QWidget(this);
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setContentsMargins(HomeAlbumCard::kShadowMargin, 40, 0, 40);
    emptyColumn->setSpacing(10);
    auto* upToDate = new GradientText(PageLook::loc("Estás al día"), Fonts::text(40, QFont::Black), Qt::AlignHCenter, empty_);
    upToDate->setMinimumHeight(56);
    emptyColumn->addWidget(upToDate);
    auto* hint = new QLabel(PageLook::loc("Con el botón derecho sobre un disco ▸ «Escuchar más tarde» lo guardas aquí."),
                            empty_);
    hint->setFont(Fonts::text(15));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    QPalette hintColour = hint->palette();
    hintColour.setColor(QPalette::WindowText, HomeStyle::muted());
    hint->setPalette(hintColour);
    emptyColumn->addWidget(hint);
    column->addWidget(empty_);
    // Takes up spare height, so the content stays at the top when the card is stretched.
    column->addStretch(1);

    connect(&later_, &ListenLater::keysChanged, this, &ListenLaterCard::reload);
    connect(context_.library, &Library::albumsChanged, this, &ListenLaterCard::reload);
    // Must come after row_ and empty_ are made, since it uses both.
    reload();
}

// Indexes the albums by id first, so each key costs one hash lookup instead of a walk through the
// library. The result follows the keys: keys c, x, a over albums a, b, c give c, a. If two albums
// share an id the first wins, and a repeated key repeats its album. The map points into `albums`,
// which must not change during the call.
std::vector<Album> ListenLaterCard::savedAlbums(const std::vector<std::string>& keys, const std::vector<Album>& albums) {
    std::unordered_map<std::string, const Album*> byId;
    byId.reserve(albums.size());
    for (const Album& a : albums) byId.try_emplace(a.id(), &a);
    std::vector<Album> out;
    for (const std::string& key : keys)
        if (auto it = byId.find(key); it != byId.end()) out.push_back(*it->second);
    return out;
}

QString ListenLaterCard::caption(const Album& album) {
    return album.year() > 0 ? QString::number(album.year()) : QStringLiteral(" ");
}

// Asks for the widget's own hidden flag, not whether it is on screen, so the answer also holds
// before the window is shown.
bool ListenLaterCard::showsEmptyState() const { return !empty_->isHidden(); }

void ListenLaterCard::reload() {
    shown_ = savedAlbums(later_.keys(), context_.library->albums());
    std::vector<QWidget*> cards;
    for (const Album& album : shown_) cards.push_back(new HomeAlbumCard(context_, album, caption(album), 190));
    // The cards' shadow margins take part of the gap.
    HomeParts::fillRow(*row_, cards, 26 - 2 * HomeAlbumCard::kShadowMargin);
    // Exactly one of the two is left unhidden. A hidden widget takes no room in the column, so the
    // other moves up into its place.
    row_->setHidden(shown_.empty());
    empty_->setHidden(!shown_.empty());
}

void ListenLaterCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The outline is 1 wide and centred on its path, so the half-pixel inset makes it fill whole
    // pixels inside the widget: at width 200 the path runs from 0.5 to 199.5 and the stroke from 0
    // to 200.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCorner, kCorner);
    p.fillPath(shape, HomeStyle::card());
    QLinearGradient wash(rect().topLeft(), rect().topRight());
    // Takes the colour by value, so setting the alpha leaves the style's colour as it was. The low
    // alphas let the card colour show through the left-to-right wash.
    auto tint = [](QColor c, double a) {
        c.setAlphaF(float(a));
        return c;
    };
    wash.setColorAt(0, tint(HomeStyle::amber(), 0.14));
    wash.setColorAt(0.5, tint(HomeStyle::copper(), 0.10));
    wash.setColorAt(1, tint(HomeStyle::magenta(), 0.16));
    p.fillPath(shape, wash);
    // The outline goes last, or the fills would cover its inner half.
    p.setPen(QPen(HomeStyle::line(), 1));
    p.drawPath(shape);
}

}  // namespace quavel
