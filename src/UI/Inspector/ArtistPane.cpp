/*
 * Keeps a single body widget in the column and replaces it whole whenever the state changes.
 * load() clears result_, shows the searching view, then either fills in a not-found result on the
 * spot or asks sources_.artist for one. rebuild() chooses the view from result_ alone: searching,
 * found() or missing(). The last two read the library's albums while they are being built, so
 * calling rebuild() by itself picks up a library change without another lookup.
 */
#include "UI/Inspector/ArtistPane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include "Records/AppNav.h"
#include "Records/Loc.h"
#include "UI/Inspector/EmptyPane.h"
#include "UI/Inspector/SheetText.h"
#include "UI/Inspector/SheetWidgets.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/SectionLabel.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"

namespace quavel {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
QString loc(const char* key, const std::vector<std::string>& args = {}) { return q(Loc::translate(key, args)); }

// The photo's place: a rounded tile with a person or group symbol.
class PhotoPlaceholder : public QWidget {
public:
    // The fixed 200 matches the width of the left column in found().
    PhotoPlaceholder(bool person, QWidget* parent) : QWidget(parent), person_(person) { setFixedSize(200, 200); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        // In the look of the window the drawer lies in.
        const bool dark = Theme::isDark(palette());
        p.fillPath(shape, Theme::dyn(ThemePalette::panelHi, dark));
        // The 40 pixel symbol sits in the middle of the tile: 80 + 40 + 80 = 200. It is requested
        // at the screen's pixel ratio to stay sharp.
        p.drawPixmap(QPointF(80, 80), Symbols::pixmap(person_ ? "person.fill" : "person.3.fill", 40,
                                                      Theme::dyn(ThemePalette::muted, dark), devicePixelRatioF()));
    }

private:
    bool person_;
};

}  // namespace

ArtistPane::ArtistPane(std::string name, DrawerSources sources, QWidget* parent)
    : QWidget(parent), name_(std::move(name)), sources_(sources.withDefaults()) {
    // The column must exist before load(), which adds the first body to it through rebuild().
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    load();
}

void ArtistPane::setName(std::string name) {
    name_ = std::move(name);
    load();
}

void ArtistPane::load() {
    // Raised for every name, including the one that needs no lookup, so an older request still
    // running cannot replace what is shown for the new name.
    const uint64_t generation = ++generation_;
    result_.reset();
    // Comes before the request, so an answer delivered within the call replaces the searching
    // view.
    rebuild();
    // The placeholder for a missing artist names nobody: there is nothing to look up.
    if (name_ == Loc::translate("Artista desconocido")) {
        // Making the result here sends this case through the same missing() view as a failed
        // lookup, with the library's albums still listed.
        result_ = InfoResult<ArtistInfo>::notFound(Loc::translate("No hay ficha de «%@» en MusicBrainz.", {name_}));
        rebuild();
        return;
    }
    // The answer may outlive the pane; the pointer is then null and the callback returns at once.
    QPointer<ArtistPane> self(this);
    sources_.artist(name_, [self, generation](InfoResult<ArtistInfo> r) {
        if (!self || self->generation_ != generation) return;
        self->result_ = std::move(r);
        self->rebuild();
    });
}

// A result marked found but without a value goes to missing() with its message, so found() is only
// called with a sheet to draw.
void ArtistPane::rebuild() {
    // Deleting the old body removes it from the column as well; on the first call the pointer is
    // null, which delete accepts.
    delete body_;
    if (!result_) body_ = new EmptyPane(loc("Buscando «%@»…", {name_}), this);
    else if (result_->kind == InfoResult<ArtistInfo>::Kind::found && result_->value) body_ = found(*result_->value);
    else body_ = missing(result_->message);
    column_->addWidget(body_);
    // The pane may already be on screen, and a widget created then starts hidden.
    body_->show();
}

QWidget* ArtistPane::missing(const std::string& message) {
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(22, 22, 22, 22);
    col->setSpacing(12);
    col->addStretch(1);
    auto* name = new QLabel(q(name_), box);
    name->setFont(Fonts::text(20, QFont::Bold));
    name->setAlignment(Qt::AlignCenter);
    col->addWidget(name);
    auto* text = SheetWidgets::muted(q(message), box, true);
    text->setAlignment(Qt::AlignCenter);
    col->addWidget(text);
    // Asked for afresh on each build, so the list follows the library as it is now.
    const std::vector<Album> local = SheetText::localAlbums(name_, sources_.albums());
    if (!local.empty())
        col->addWidget(SheetWidgets::localAlbums(local, *sources_.covers,
                                                 [nav = sources_.nav](const Album& a) { nav->setOpenAlbum(a); }, box));
    col->addStretch(1);
    // Centred in a tall pane; a short one (the meters drawer open too) scrolls to the albums.
    return SheetWidgets::scrolling(box, this);
}

QWidget* ArtistPane::found(const ArtistInfo& info) {
    auto* content = new QWidget;
    auto* columns = new QHBoxLayout(content);
    columns->setContentsMargins(22, 22, 22, 22);
    columns->setSpacing(24);

    auto* left = new QVBoxLayout;
    left->setSpacing(10);
    // Anything other than "Person", including a sheet with no type, gets the group symbol.
    left->addWidget(new PhotoPlaceholder(info.type && *info.type == "Person", content));
    if (!info.members.empty()) {
        left->addWidget(new SectionLabel(loc("Miembros"), content));
        for (const ArtistInfo::Member& m : info.members) {
            auto* name = new QLabel(q(m.name), content);
            // Current members stand out in semi-bold; former ones are in normal weight and the
            // dimmer placeholder colour.
            name->setFont(Fonts::text(13, m.current ? QFont::DemiBold : QFont::Normal));
            if (!m.current) name->setForegroundRole(QPalette::PlaceholderText);
            left->addWidget(name);
            const std::string detail = SheetText::memberDetail(m);
            if (!detail.empty()) {
                auto* d = SheetWidgets::muted(q(detail), content);
                d->setFont(Fonts::text(11));
                left->addWidget(d);
            }
        }
    }
    left->addStretch(1);
    auto* leftBox = new QWidget(content);
    // The labels above were created under content. setLayout() moves them into leftBox, so its
    // fixed width applies to them.
    leftBox->setLayout(left);
    leftBox->setFixedWidth(200);
    columns->addWidget(leftBox, 0, Qt::AlignTop);

    auto* right = new QVBoxLayout;
    right->setSpacing(10);
    // Falls back to the general word for artist when no label can be given for the type.
    right->addWidget(new SectionLabel(q(SheetText::artistType(info.type).value_or(Loc::translate("Artista"))), content));
    auto* name = new QLabel(q(info.name), content);
    name->setFont(Fonts::text(28, QFont::Bold));
    name->setWordWrap(true);
    right->addWidget(name);
    const std::string facts = SheetText::artistFacts(info);
    if (!facts.empty()) right->addWidget(SheetWidgets::muted(q(facts), content, true));
    if (QWidget* g = SheetWidgets::genres(info.genres, content)) right->addWidget(g);
    const std::string groups = SheetText::memberOf(info);
    if (!groups.empty()) right->addWidget(SheetWidgets::muted(q(groups), content, true));
    // Without a biography the block is left out entirely, with no text in its place.
    if (info.bio) {
        right->addSpacing(4);
        auto* bio = new QLabel(q(*info.bio), content);
        // Shows any markup in the biography as literal characters, where QLabel's automatic
        // detection could treat it as rich text.
        bio->setTextFormat(Qt::PlainText);
        bio->setWordWrap(true);
        bio->setFont(Fonts::text(14));
        bio->setTextInteractionFlags(Qt::TextSelectableByMouse);
        right->addWidget(bio);
        const std::string note = SheetText::languageNote(info.bioLang);
        if (!note.empty()) right->addWidget(SheetWidgets::muted(q(note), content, true));
    }
    auto* links = new QHBoxLayout;
    links->setSpacing(14);
    // Each address is checked separately, so a missing one drops only its own link.
    if (auto u = SheetText::webAddress(info.wikiURL))
        links->addWidget(SheetWidgets::link(QStringLiteral("Wikipedia"), *u, sources_.openUrl, content));
    if (auto u = SheetText::webAddress(info.homepage))
        links->addWidget(SheetWidgets::link(loc("Web oficial"), *u, sources_.openUrl, content));
    if (auto u = SheetText::musicBrainzPage("artist", info.mbid))
        links->addWidget(SheetWidgets::link(QStringLiteral("MusicBrainz"), *u, sources_.openUrl, content));
    links->addStretch(1);
    right->addLayout(links);
    // Matched by name_, the name this pane was given, and not by info.name, which the sheet may
    // spell differently.
    const std::vector<Album> local = SheetText::localAlbums(name_, sources_.albums());
    if (!local.empty()) {
        right->addSpacing(6);
        // The click handler keeps its own copy of nav and does not refer to the pane.
        right->addWidget(SheetWidgets::localAlbums(local, *sources_.covers,
                                                   [nav = sources_.nav](const Album& a) { nav->setOpenAlbum(a); },
                                                   content));
    }
    auto* credits = SheetWidgets::muted(
        loc("Datos: MusicBrainz (CC0). Texto e imagen: Wikipedia / Wikimedia Commons (CC BY-SA)."), content, true);
    // Set after muted() has built the label, so this smaller size replaces the one it came with.
    credits->setFont(Fonts::text(10));
    right->addWidget(credits);
    right->addStretch(1);
    auto* rightBox = new QWidget(content);
    // As on the left, this moves the widgets into their box, here so the 760 limit holds the text
    // lines to a readable length.
    rightBox->setLayout(right);
    rightBox->setMaximumWidth(760);
    columns->addWidget(rightBox, 1, Qt::AlignTop);
    return SheetWidgets::scrolling(content, this);
}

}  // namespace quavel
