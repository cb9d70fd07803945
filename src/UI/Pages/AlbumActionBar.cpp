/*
 * Builds the album's button row and its more-menu. The buttons are wired in the constructor to
 * lambdas that read the bar's own album copy at the moment of the click, while the menu is built
 * anew for each opening and its entries carry their own copies of the tracks. The bookmark button
 * only toggles the listen-later store; its words and icon change when followLater runs, which the
 * constructor does once and the bar's user must do again after the store changes.
 */
#include "UI/Pages/AlbumActionBar.h"

#include <QMenu>
#include <QPainter>
#include <QPushButton>

#include "Library/Library.h"
#include "Platform/Random.h"
#include "Player/Player.h"
#include "Player/Radio.h"
#include "Stores/ListenLater.h"
#include "Stores/PlaylistStore.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/PillButton.h"
#include "UI/Kit/Symbols.h"
#include "UI/Pages/FlowLayout.h"
#include "UI/Pages/GradientButton.h"
#include "UI/Pages/PageLook.h"
#include "UI/Pages/TagSheetPlaceholder.h"
#include "UI/Pages/TrackActions.h"
#include "UI/Playlists/AddToPlaylistMenu.h"

namespace quavel {

namespace {

QPushButton* pill(const QString& text, const std::string& symbol, QWidget* parent) {
    auto* b = new PillButton(text, parent);
    b->setIcon(Symbols::icon(symbol, HomeStyle::fg(), 13));
    return b;
}

}  // namespace

AlbumActionBar::AlbumActionBar(const PageContext& context, Album album, ListenLater& later, QWidget* page,
                               QWidget* parent)
    : QWidget(parent), context_(context), album_(std::move(album)), later_(later), page_(page) {
    setObjectName(QStringLiteral("actions"));
    // The buttons wrap onto a second row on a narrow page.
    auto* row = new FlowLayout(10, this);
    row->setCentredInRows(true);
    Player* player = context_.player;
    play_ = new GradientButton(PageLook::loc("Reproducir"), "play.fill", 24, this);
    connect(play_, &QPushButton::clicked, this, [this, player] { player->play(album_.tracks().toVector(), 0); });
    row->addWidget(play_);
    shuffle_ = pill(PageLook::loc("ALEATORIO"), "shuffle", this);
    connect(shuffle_, &QPushButton::clicked, this, [this, player] {
        // A generator given in the context's actions takes precedence over the system one, and the
        // choice is made again on each click. Playback starts at index 0 of the shuffled list, so
        // the album's first track need not come first.
        Random& random = context_.actions.random ? *context_.actions.random : Random::system();
        player->play(TrackActions::shuffled(album_.tracks().toVector(), random), 0);
    });
    row->addWidget(shuffle_);
    queue_ = pill(PageLook::loc("A LA COLA"), "text.badge.plus", this);
    connect(queue_, &QPushButton::clicked, this, [this, player] { player->enqueue(album_.tracks().toVector()); });
    row->addWidget(queue_);
    // Starts without text because followLater, at the end of the constructor, sets the words and
    // icon for the current state.
    laterButton_ = pill(QString(), "bookmark", this);
    laterButton_->setObjectName(QStringLiteral("later"));
    connect(laterButton_, &QPushButton::clicked, this, [this] { later_.toggle(album_.id()); });
    row->addWidget(laterButton_);
    more_ = new QPushButton(this);
    more_->setObjectName(QStringLiteral("more"));
    // The style sheet's 18 px corner radius is half of this 36 px height, which makes the ends
    // fully round; change the two together.
    more_->setFixedSize(40, 36);
    more_->setCursor(Qt::PointingHandCursor);
    more_->setIcon(Symbols::icon("ellipsis", HomeStyle::fg(), 18));
    more_->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 18px; "
                                        "background: rgba(255, 255, 255, 18); }"
                                        "QPushButton::menu-indicator { image: none; width: 0; }")
                             .arg(HomeStyle::line().name(QColor::HexArgb)));
    // The menu is made on the click so that it matches the library shown at that time. It is
    // deleted on closing, since each click would otherwise leave one more menu parented to the
    // bar. The button's height as the offset opens it just below the button.
    connect(more_, &QPushButton::clicked, this, [this] {
        QMenu* menu = moreMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(more_->mapToGlobal(QPoint(0, more_->height())));
    });
    row->addWidget(more_);
    followLater();
}

void AlbumActionBar::followLater() {
    const bool saved = later_.contains(album_.id());
    laterButton_->setText(saved ? PageLook::loc("GUARDADO") : PageLook::loc("MÁS TARDE"));
    laterButton_->setIcon(Symbols::icon(saved ? "bookmark.fill" : "bookmark", HomeStyle::fg(), 13));
    laterButton_->setToolTip(PageLook::loc(saved ? "Quitar de «Escuchar más tarde»" : "Guardar en «Escuchar más tarde»"));
    // The two labels can differ in width, so the layout is told to ask for the button's size
    // again.
    laterButton_->updateGeometry();
}

// Uses the menu itself as the context of its actions, so their connections end with it. The radio
// and the playlist store come from the context's targets when set there, else from the shared
// instances.
QMenu* AlbumActionBar::moreMenu(QWidget* parent) const {
    auto* menu = new QMenu(parent);
    const std::vector<Track> tracks = album_.tracks().toVector();
    Player* player = context_.player;
    const TrackActionTargets targets = context_.targets();
    menu->addAction(PageLook::loc("Reproducir a continuación"), menu, [player, tracks] { player->playNext(tracks); });
    Radio* radio = targets.radio ? targets.radio : &Radio::shared();
    menu->addAction(PageLook::loc("Iniciar radio"), menu, [radio, player, tracks] { radio->start(tracks, *player); });
    PlaylistStore& store = targets.playlists ? *targets.playlists : PlaylistStore::shared();
    menu->addMenu(new AddToPlaylistMenu(store, tracks, menu));
    // Tags and files live on the other computer while its library is shown.
    if (context_.library->remoteName()) return menu;
    menu->addSeparator();
    // One opener serves the three sheet entries: the context's hook when there is one, else the
    // placeholder. Hook, album and page pointer are copied in, so the entries do not read the
    // bar's members later.
    auto sheet = [hook = context_.openTagSheet, album = album_, page = page_](TagSheet which) {
        if (hook) hook(which, album, page);
        else TagSheetPlaceholder::show(which, album, page);
    };
    menu->addAction(PageLook::loc("Editar etiquetas…"), menu, [sheet] { sheet(TagSheet::editor); });
    menu->addAction(PageLook::loc("Completar datos desde MusicBrainz…"), menu, [sheet] { sheet(TagSheet::fixer); });
    menu->addAction(PageLook::loc("Historial de etiquetas…"), menu, [sheet] { sheet(TagSheet::history); });
    // Without tracks the path stays empty, and the entry is disabled below so that a click cannot
    // pass that empty path on.
    std::string first = tracks.empty() ? std::string() : tracks.front().path;
    QAction* reveal = menu->addAction(PageLook::loc("Mostrar en el gestor de archivos"), menu,
                                      [first, hooks = targets.reveal] { FileReveal::reveal(first, hooks); });
    reveal->setEnabled(!tracks.empty());
    return menu;
}

}  // namespace quavel
