/*
 * Builds the tab in two stages. load() lays out the cover, buttons and headings at once from the
 * album itself, then requests the sheet; showSheet() redraws only the sheet block when the answer
 * comes. Both stages share result_: while it is empty the search is still running, and afterwards
 * it holds either a sheet or a message to show. showSheet() puts its widget into sheetHolder_, so
 * load() has to create that layout first.
 */
#include "UI/Inspector/AlbumPane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "Player/Player.h"
#include "Records/AppNav.h"
#include "Records/Loc.h"
#include "UI/Inspector/SheetText.h"
#include "UI/Inspector/SheetWidgets.h"
#include "UI/Kit/ArtworkView.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/SectionLabel.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"

namespace quavel {

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
QString loc(const char* key) { return q(Loc::translate(key)); }
}  // namespace

// withDefaults() completes the sources before load() runs, because the code below uses them
// without checking each one.
AlbumPane::AlbumPane(Player& player, Album album, DrawerSources sources, QWidget* parent)
    : QWidget(parent), player_(player), album_(std::move(album)), sources_(sources.withDefaults()) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    content_ = new QWidget;
    outer->addWidget(SheetWidgets::scrolling(content_, this));
    load();
}

void AlbumPane::setAlbum(Album album) {
    album_ = std::move(album);
    load();
}

void AlbumPane::load() {
    // Raised before anything else, so answers still on their way stop matching. If load 1 is
    // waiting and setAlbum() starts load 2, the late answer carries 1, finds 2 and is ignored.
    const uint64_t generation = ++generation_;
    // Without this, showSheet() would draw the previous album's sheet under the new title.
    result_.reset();
    // The columns.
    delete content_->layout();
    // Deleting a layout leaves its widgets alive, so the direct children are deleted here and take
    // their own children with them. findChildren() returns a separate list, which the deletions do
    // not disturb.
    for (QWidget* w : content_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete w;
    // The old sheet went with the right-hand box. showSheet() begins by deleting sheet_, so a
    // stale pointer here would be deleted twice.
    sheet_ = nullptr;
    auto* columns = new QHBoxLayout(content_);
    columns->setContentsMargins(22, 22, 22, 22);
    columns->setSpacing(24);

    auto* leftBox = new QWidget(content_);
    leftBox->setFixedWidth(200);
    auto* left = new QVBoxLayout(leftBox);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(10);
    // An album without tracks leaves this empty, and the cover view is built with no track.
    std::optional<Track> first;
    if (!album_.tracks().empty()) first = album_.tracks().front();
    auto* cover = new ArtworkView(first, 448, 8, leftBox, sources_.covers);
    cover->setFixedSize(200, 200);
    left->addWidget(cover);
    auto linkStyle = QStringLiteral("QPushButton { color: %1; border: none; padding: 0; text-align: left; }")
                         .arg(Theme::accent().name());
    play_ = new QPushButton(Symbols::icon("play.fill", ThemePalette::accent, 14), loc("Reproducir"), leftBox);
    play_->setFlat(true);
    play_->setStyleSheet(linkStyle);
    play_->setCursor(Qt::PointingHandCursor);
    left->addWidget(play_);
    open_ = new QPushButton(Symbols::icon("square.grid.2x2", ThemePalette::accent, 14), loc("Abrir el álbum"), leftBox);
    open_->setFlat(true);
    open_->setStyleSheet(linkStyle);
    open_->setCursor(Qt::PointingHandCursor);
    left->addWidget(open_);
    left->addStretch(1);
    // Plays the whole album from its first track; with no tracks the click does nothing.
    connect(play_, &QPushButton::clicked, this, [this] {
        if (!album_.tracks().empty()) player_.play(album_.tracks().toVector(), 0);
    });
    connect(open_, &QPushButton::clicked, this, [this] { sources_.nav->setOpenAlbum(album_); });
    columns->addWidget(leftBox, 0, Qt::AlignTop);

    // This column takes the width left beside the fixed 200 pixel one, up to 760.
    auto* rightBox = new QWidget(content_);
    rightBox->setMaximumWidth(760);
    auto* right = new QVBoxLayout(rightBox);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(10);
    right->addWidget(new SectionLabel(loc("Álbum"), rightBox));
    auto* title = new QLabel(q(album_.title()), rightBox);
    title->setFont(Fonts::text(28, QFont::Bold));
    title->setWordWrap(true);
    right->addWidget(title);
    auto* artist = new QLabel(q(album_.artist()), rightBox);
    artist->setFont(Fonts::text(17));
    artist->setForegroundRole(QPalette::Link);
    right->addWidget(artist);
    right->addWidget(SheetWidgets::muted(q(SheetText::albumFacts(album_)), rightBox, true));
    sheetHolder_ = new QVBoxLayout;
    sheetHolder_->setSpacing(10);
    // Once added to the right-hand layout, the holder can report rightBox as its parent widget,
    // which showSheet() uses as the parent of the sheet.
    right->addLayout(sheetHolder_);
    right->addStretch(1);
    columns->addWidget(rightBox, 1, Qt::AlignTop);
    // Draws the searching text before the request goes out, so an answer delivered within the call
    // itself replaces it and is not overwritten by it.
    showSheet();

    // Turns null when the pane is destroyed, so an answer that arrives later finds no pane and
    // returns.
    QPointer<AlbumPane> self(this);
    sources_.album(album_.title(), album_.artist(), [self, generation](InfoResult<AlbumInfo> r) {
        if (!self || self->generation_ != generation) return;
        self->result_ = std::move(r);
        self->showSheet();
    });
}

void AlbumPane::showSheet() {
    // Deleting the widget also takes it out of the holder's layout; on the first call after load()
    // the pointer is null and nothing happens.
    delete sheet_;
    QWidget* parent = sheetHolder_->parentWidget();
    sheet_ = new QWidget(parent);
    auto* col = new QVBoxLayout(sheet_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    if (!result_) {
        col->addWidget(SheetWidgets::muted(q(Loc::translate("Buscando…")), sheet_));
    } else if (result_->kind != InfoResult<AlbumInfo>::Kind::found || !result_->value) {
        // A result marked found but carrying no value lands here too, so the branch below can read
        // the value directly.
        col->addWidget(SheetWidgets::muted(q(result_->message), sheet_, true));
    } else {
        const AlbumInfo& info = *result_->value;
        const std::string line = SheetText::albumTypeLine(info);
        if (!line.empty()) {
            auto* l = new QLabel(q(line), sheet_);
            l->setWordWrap(true);
            col->addWidget(l);
        }
        // A null return means there is no genre row to add.
        if (QWidget* g = SheetWidgets::genres(info.genres, sheet_)) col->addWidget(g);
        if (info.text) {
            col->addSpacing(4);
            auto* text = new QLabel(q(*info.text), sheet_);
            // QLabel otherwise guesses the format, and text containing tags could be rendered as
            // rich text.
            text->setTextFormat(Qt::PlainText);
            text->setWordWrap(true);
            text->setFont(Fonts::text(14));
            text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            col->addWidget(text);
            const std::string note = SheetText::languageNote(info.textLang);
            if (!note.empty()) col->addWidget(SheetWidgets::muted(q(note), sheet_, true));
        } else {
            col->addWidget(SheetWidgets::muted(loc("Wikipedia no tiene un artículo sobre este álbum."), sheet_, true));
        }
        auto* links = new QHBoxLayout;
        links->setSpacing(14);
        // Each link appears only when its helper yields an address, so the row may hold two, one
        // or none.
        if (auto u = SheetText::webAddress(info.wikiURL))
            links->addWidget(SheetWidgets::link(QStringLiteral("Wikipedia"), *u, sources_.openUrl, sheet_));
        if (auto u = SheetText::musicBrainzPage("release-group", info.mbid))
            links->addWidget(SheetWidgets::link(QStringLiteral("MusicBrainz"), *u, sources_.openUrl, sheet_));
        links->addStretch(1);
        col->addLayout(links);
        auto* credits = SheetWidgets::muted(loc("Datos: MusicBrainz (CC0). Texto: Wikipedia (CC BY-SA)."), sheet_, true);
        credits->setFont(Fonts::text(10));
        col->addWidget(credits);
    }
    sheetHolder_->addWidget(sheet_);
    // A child created under a window that is already visible starts hidden, hence the explicit
    // show().
    sheet_->show();
}

// Lists all labels first and then the push buttons, so the order is not that of the screen.
QStringList AlbumPane::sheetTexts() const {
    QStringList out;
    if (!sheet_) return out;
    for (auto* l : sheet_->findChildren<QLabel*>()) out << l->text();
    for (auto* b : sheet_->findChildren<QPushButton*>()) out << b->text();
    return out;
}

}  // namespace quavel
