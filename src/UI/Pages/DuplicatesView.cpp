/*
 * Shows songs that exist in several files, one card per group. Each new library revision runs
 * reload, which hands the current track list to a serial queue; the groups found there are posted
 * back to the main loop, where display replaces every card. A generation counter ties each answer
 * to its request, so only the answer to the latest request reaches the screen.
 */
#include "UI/Pages/DuplicatesView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "Library/Duplicates.h"
#include "Library/Library.h"
#include "Platform/MainLoop.h"
#include "Platform/SerialQueue.h"
#include "Player/Player.h"
#include "UI/Kit/FormatBadge.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"
#include "UI/Pages/ElidedPath.h"
#include "UI/Pages/PageLook.h"

namespace quavel {
namespace {

// The column is 18 wide for a 16 symbol, so the badges after it line up from row to row. The
// pixmap is made for the parent's pixel ratio to stay sharp on dense screens.
QLabel* icon(const char* symbol, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFixedWidth(18);
    label->setPixmap(Symbols::pixmap(symbol, 16, color, parent->devicePixelRatioF()));
    return label;
}

QToolButton* iconButton(const char* symbol, const QString& tip, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setIcon(Symbols::icon(symbol, ThemePalette::text, 16));
    b->setToolTip(tip);
    return b;
}

}  // namespace

// The empty display puts the "none" text up at once, and reload then replaces it when the first
// search is done.
DuplicatesView::DuplicatesView(const PageContext& context, QWidget* parent)
    : QWidget(parent), context_(context), queue_(std::make_unique<SerialQueue>("Quavel.duplicates")) {
    setObjectName(QStringLiteral("DuplicatesView"));
    QVBoxLayout* column = PageLook::scrollingColumn(*this, 16);
    QWidget* page = column->parentWidget();
    column->addWidget(PageLook::heading(PageLook::loc("Duplicados"), page));
    auto* intro = PageLook::mutedLabel(PageLook::loc("Misma canción (artista + título, duración ±3 s) en más de un "
                                                     "archivo. Arriba, la versión de mayor calidad."),
                                       page);
    intro->setWordWrap(true);
    column->addWidget(intro);
    cards_ = new QWidget(page);
    cardsLayout_ = new QVBoxLayout(cards_);
    cardsLayout_->setContentsMargins(0, 0, 0, 0);
    cardsLayout_->setSpacing(16);
    column->addWidget(cards_);
    column->addStretch(1);

    connect(context_.library, &Library::revisionChanged, this, &DuplicatesView::reload);
    display({});
    reload();
}

// Defined here because SerialQueue is only declared in the header, and unique_ptr needs the full
// type to delete it.
DuplicatesView::~DuplicatesView() = default;

void DuplicatesView::reload() {
    // Counted and compared on the main thread only; the worker just carries the number along. If
    // requests 2 and 3 follow each other quickly, the answer to 2 finds the counter at 3 and is
    // dropped.
    const uint64_t generation = ++generation_;
    // The view may be deleted while the search runs. The pointer then reads null in the posted
    // step, which is the only place that looks through it.
    QPointer<DuplicatesView> self(this);
    // The track list is fetched while the closure is built, so on the calling thread; the queue
    // never touches the library or the context.
    queue_->async([self, generation, tracks = context_.library->trackList()] {
        // A null list counts as a library without tracks and gives the search an empty vector.
        auto groups = Duplicates::find(tracks ? *tracks : std::vector<Track>{});
        MainLoop::post([self, generation, groups = std::move(groups)]() mutable {
            // A newer track list has been asked for meanwhile: its answer follows.
            if (self && self->generation_ == generation) self->display(std::move(groups));
        });
    });
}

void DuplicatesView::display(std::vector<DuplicateGroup> groups) {
    groups_ = std::move(groups);
    // A layout does not own the widgets of its items, so both the widget and the item taken out
    // have to be deleted.
    while (QLayoutItem* item = cardsLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (groups_.empty()) {
        auto* none = PageLook::mutedLabel(PageLook::loc("No hay duplicados."), cards_);
        none->setContentsMargins(0, 20, 0, 0);
        cardsLayout_->addWidget(none);
    }
    for (const DuplicateGroup& group : groups_) {
        auto* card = new QFrame(cards_);
        card->setObjectName(QStringLiteral("duplicateCard"));
        card->setStyleSheet(QStringLiteral("#duplicateCard { background: %1; border-radius: 8px; }")
                                .arg(Theme::panel().name()));
        auto* rows = new QVBoxLayout(card);
        rows->setContentsMargins(14, 14, 14, 14);
        rows->setSpacing(6);
        // Needs at least one track in each group. The title comes from the first copy, even if the
        // others are tagged differently.
        const Track& first = group.tracks.front();
        auto* title = new QLabel(QString::fromStdString(first.displayArtist() + " — " + first.displayTitle()), card);
        title->setFont(Fonts::text(13, QFont::DemiBold));
        PageLook::tint(*title, &Theme::text);
        rows->addWidget(title);
        for (size_t i = 0; i < group.tracks.size(); ++i) {
            const Track& t = group.tracks[i];
            auto* row = new QHBoxLayout;
            row->setSpacing(10);
            // Only the position decides who gets the seal, so the tracks must arrive with the best
            // copy at index 0.
            row->addWidget(i == 0 ? icon("checkmark.seal.fill", Theme::good(), card)
                                  : icon("doc.on.doc", Theme::muted(), card));
            row->addWidget(new FormatBadge(QString::fromStdString(t.formatLabel()), Theme::formatColor(t), card));
            // The stretch gives the path all the spare width and keeps the two buttons at the
            // right edge.
            row->addWidget(new ElidedPath(QString::fromStdString(t.path), card), 1);
            auto* reveal = iconButton("folder", PageLook::loc("Mostrar en el gestor de archivos"), card);
            // The path and the hooks are copied into the closure, so a click does not depend on
            // groups_, which the next display replaces.
            connect(reveal, &QToolButton::clicked, this,
                    [path = t.path, hooks = context_.actions.reveal] { FileReveal::reveal(path, hooks); });
            row->addWidget(reveal);
            auto* play = iconButton("play.fill", PageLook::loc("Reproducir"), card);
            play->setObjectName(QStringLiteral("playCopy"));
            // The track is copied as well, and the player gets a list of just this one, started at
            // index 0.
            connect(play, &QToolButton::clicked, this, [this, t] { context_.player->play({t}, 0); });
            row->addWidget(play);
            rows->addLayout(row);
        }
        cardsLayout_->addWidget(card);
    }
    emit groupsShown();
}

}  // namespace quavel
