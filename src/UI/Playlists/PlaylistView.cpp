/*
 * Builds the page of one playlist and keeps it in step with the store, the library and the player.
 * Their signals go to the model or to followPlayer(); a reset of the model then leads to
 * followModel(), which picks the visible page and refills the header. User actions run the other
 * way: drops, the Delete key and the row menu change the playlist through the model, while the
 * play actions hand the player the playable tracks and a start position. Two nested stacks decide
 * what is seen: gone or list page outside, empty notice or entries inside.
 */
#include "UI/Playlists/PlaylistView.h"

#include <QDrag>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "Library/Library.h"
#include "Platform/Random.h"
#include "Player/Player.h"
#include "Records/FormatText.h"
#include "Records/Loc.h"
#include "Stores/PlaylistStore.h"
#include "UI/Kit/FittedTitle.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/RowSelection.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"
#include "UI/Pages/PageLook.h"
#include "UI/Pages/HeaderRow.h"
#include "UI/Playlists/PlaylistFiles.h"
#include "UI/Playlists/PlaylistPageModel.h"
#include "UI/Playlists/PlaylistRowDelegate.h"

namespace quavel {
namespace {

// The entries' list: the view runs its own drags, which only carry the rows
// to their drop; the drop moves the dragged positions in the store. Nothing is
// removed when a drag ends (Qt's own drag of an internal move removes the
// dragged rows after the drop, which would delete the moved entries). The
// Delete key removes the selected entries.
class EntryList : public QListView {
public:
    explicit EntryList(QWidget* parent) : QListView(parent) {
        // The rows line up with the header's text.
        setViewportMargins(PageLook::kPadding - 8, 0, PageLook::kPadding - 8, 8);
    }

    // The cast is unchecked, so this list may only be given a PlaylistPageModel.
    PlaylistPageModel& entries() const { return *static_cast<PlaylistPageModel*>(model()); }

    // A set, so the positions come out sorted and without repeats, as the model's move() and
    // remove() take them.
    std::set<int64_t> selectedRows() const {
        std::set<int64_t> rows;
        for (const QModelIndex& i : selectionModel()->selectedIndexes()) rows.insert(i.row());
        return rows;
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // Kept because startDrag() is not told where the press was, and the pointer has moved on
        // by the time a drag begins.
        pressedAt_ = event->position().toPoint();
        QListView::mousePressEvent(event);
    }

    void startDrag(Qt::DropActions) override {
        const QModelIndexList dragged = selectedIndexes();
        if (dragged.isEmpty()) return;
        auto* drag = new QDrag(this);
        drag->setMimeData(model()->mimeData(dragged));
        // The row under the pointer goes along as it looks on the page.
        const QModelIndex held = indexAt(pressedAt_).isValid() ? indexAt(pressedAt_) : dragged.front();
        const QRect row = visualRect(held);
        drag->setPixmap(viewport()->grab(row));
        // The hot spot is the press point within the row, so the picture sits under the pointer
        // just as the row did.
        drag->setHotSpot(pressedAt_ - row.topLeft());
        // Returns only when the drag has ended. The result is not used, as dropEvent() has done
        // the move by then.
        drag->exec(Qt::MoveAction, Qt::MoveAction);
    }

    void dropEvent(QDropEvent* event) override {
        // Positions mean something only within this list, so drags from elsewhere are turned away.
        if (event->source() != this) return event->ignore();
        const QPoint at = event->position().toPoint();
        const QModelIndex over = indexAt(at);
        // A drop below the last row goes to the end.
        int64_t destination = entries().rowCount();
        if (over.isValid()) {
            const QRect box = visualRect(over);
            // The lower half of a row means after it, the upper half before it: over row 3 the
            // destination is 4 or 3. It counts positions before the move, as move() expects.
            destination = at.y() > box.center().y() ? over.row() + 1 : over.row();
        }
        // The rows come from the selection, not from the mime data, which the drag carries only
        // because Qt needs some.
        const auto rows = selectedRows();
        event->acceptProposedAction();
        // QListView::dropEvent() is not called, so the end of the drag is tidied up here:
        // scrolling at the edges stops, the dragging state is left and the drop indicator is
        // painted away.
        stopAutoScroll();
        setState(NoState);
        viewport()->update();
        if (!rows.empty()) entries().move(rows, destination);
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
            const auto rows = selectedRows();
            if (!rows.empty()) entries().remove(rows);
            // Both keys are used up here even with nothing selected.
            return;
        }
        QListView::keyPressEvent(event);
    }

private:
    QPoint pressedAt_;
};

}  // namespace

// Builds the widgets once; later changes only switch pages, texts and enabled states. The model
// comes first because the list and the connections need it, and the two follow calls come last
// because they fill the finished widgets.
PlaylistView::PlaylistView(const PageContext& context, const Uuid& id, QWidget* parent)
    : QWidget(parent),
      context_(context),
      store_(context.actions.playlists ? *context.actions.playlists : PlaylistStore::shared()) {
    setObjectName(QStringLiteral("PlaylistView"));
    PageLook::paintBackground(*this);
    // A child of the view, so it goes when the view does. The lookup is how it turns paths into
    // library tracks.
    model_ = new PlaylistPageModel(store_, PlaylistFiles::lookup(context_.library), id, this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    outer->addWidget(pages_);

    gone_ = PageLook::mutedLabel(PageLook::loc("Esta lista ya no existe."), pages_);
    static_cast<QLabel*>(gone_)->setAlignment(Qt::AlignCenter);
    pages_->addWidget(gone_);

    listPage_ = new QWidget(pages_);
    auto* column = new QVBoxLayout(listPage_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new HeaderRow(12, listPage_);
    // The side padding equals kPadding, which the list's margins are reckoned from: kPadding - 8
    // there plus the delegate's inset of 8 gives the same left edge.
    header->layout()->setContentsMargins(PageLook::kPadding, 24, PageLook::kPadding, 14);
    // A long name puts the buttons on a line below, then is cut with "…", rather than widening the window.
    name_ = PageLook::heading(QString(), listPage_);
    header->addLead(name_);
    summary_ = PageLook::mutedLabel(QString(), listPage_);
    summary_->setObjectName(QStringLiteral("playlistSummary"));
    header->addLead(summary_);
    missing_ = new QLabel(listPage_);
    missing_->setObjectName(QStringLiteral("playlistMissing"));
    missing_->setFont(Fonts::text(13));
    missing_->setToolTip(PageLook::loc("Archivos que ya no están en la biblioteca o cuya carpeta no está conectada."));
    PageLook::tint(*missing_, &Theme::warn);
    header->addLead(missing_);
    shuffle_ = new QPushButton(Symbols::icon("shuffle", ThemePalette::text, 14), PageLook::loc("Aleatorio"), listPage_);
    connect(shuffle_, &QPushButton::clicked, this, &PlaylistView::playShuffled);
    header->addControl(shuffle_);
    play_ = new QPushButton(Symbols::icon("play.fill", ThemePalette::text, 14), PageLook::loc("Reproducir"), listPage_);
    play_->setDefault(true);
    connect(play_, &QPushButton::clicked, this, &PlaylistView::play);
    header->addControl(play_);
    column->addWidget(header);

    auto* body = new QStackedWidget(listPage_);
    // state() and followModel() cast body_ back to QStackedWidget, so it must stay one.
    body_ = body;
    empty_ = new QWidget(body);
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setSpacing(10);
    emptyColumn->addStretch(1);
    auto* symbol = new QLabel(empty_);
    symbol->setPixmap(Symbols::pixmap("music.note.list", 40, Theme::muted(), devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(symbol);
    auto* emptyTitle = new QLabel(PageLook::loc("La lista está vacía"), empty_);
    emptyTitle->setFont(Fonts::text(17));
    emptyTitle->setAlignment(Qt::AlignCenter);
    PageLook::tint(*emptyTitle, &Theme::text);
    emptyColumn->addWidget(emptyTitle);
    auto* hint = PageLook::mutedLabel(PageLook::loc("Añade canciones o discos con el botón derecho ▸ Añadir a lista."),
                                      empty_);
    hint->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(hint);
    emptyColumn->addStretch(1);
    body->addWidget(empty_);

    auto* list = new EntryList(body);
    list_ = list;
    list_->setObjectName(QStringLiteral("playlistEntries"));
    list_->setModel(model_);
    list_->setItemDelegate(new PlaylistRowDelegate(list_));
    RowSelection::apply(*list_);
    // Qt then measures one row and applies its size to all, which spares a long playlist a size
    // request per row. It holds because sizeHint() is constant.
    list_->setUniformItemSizes(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Lets the list accept its own drags and show the drop indicator; the move itself is made in
    // EntryList::dropEvent().
    list_->setDragDropMode(QAbstractItemView::InternalMove);
    list_->setDefaultDropAction(Qt::MoveAction);
    list_->setDragEnabled(true);
    list_->setDropIndicatorShown(true);
    // Without this policy customContextMenuRequested is not emitted.
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    PageLook::paintBackground(*list_);
    // A double click, or Enter on the current row, plays from it (as in the tracks table).
    connect(list_, &QListView::activated, this, [this](const QModelIndex& index) { playFrom(index.row()); });
    connect(list_, &QListView::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = list_->indexAt(pos);
        if (!index.isValid()) return;
        QMenu* menu = rowMenu(index.row(), this);
        // popup() returns at once, so the menu has to delete itself when it closes; otherwise each
        // one would stay until the view goes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(list_->viewport()->mapToGlobal(pos));
    });
    body->addWidget(list_);
    column->addWidget(body, 1);
    pages_->addWidget(listPage_);

    // A move within the list emits a layout change and no reset, so the header is not refilled;
    // name, counts and total stay the same then.
    connect(model_, &QAbstractItemModel::modelReset, this, &PlaylistView::followModel);
    // Also emitted for other playlists; an unforced refresh() returns early when this one is
    // unchanged.
    connect(&store_, &PlaylistStore::listsChanged, model_, [this] { model_->refresh(); });
    if (context_.library)
        connect(context_.library, &Library::tracksChanged, model_, [this] { model_->refresh(true); });
    if (context_.player) connect(context_.player, &Player::changed, this, &PlaylistView::followPlayer);
    // The model was filled in its constructor, before the reset signal was connected, so the first
    // state has to be fetched by hand.
    followModel();
    followPlayer();
}

QString PlaylistView::summaryText() const { return summary_->text(); }

// isVisibleTo() asks whether the label would show if the page did, so the answer also holds before
// the window is on screen.
QString PlaylistView::missingText() const { return missing_->isVisibleTo(listPage_) ? missing_->text() : QString(); }

// The outer stack is asked first: while the playlist is gone, the inner one still has the page it
// showed last.
QString PlaylistView::state() const {
    if (pages_->currentWidget() == gone_) return QStringLiteral("gone");
    return static_cast<QStackedWidget*>(body_)->currentWidget() == empty_ ? QStringLiteral("empty")
                                                                         : QStringLiteral("list");
}

// Runs after each model reset and once at construction. For a playlist that is gone it only
// switches the page and leaves the old texts in the hidden header.
void PlaylistView::followModel() {
    if (!model_->exists()) {
        pages_->setCurrentWidget(gone_);
        return;
    }
    pages_->setCurrentWidget(listPage_);
    name_->setFullText(QString::fromStdString(model_->name()));
    // Counts the entries the library knows, so the summary can read 0 while the list has rows;
    // missing entries are told by the label beside it.
    const auto playable = int64_t(model_->playable().size());
    summary_->setText(QString::fromStdString(Loc::plural(
        playable, "%@ pista · %@", "%@ pistas · %@", {PageLook::grouped(playable), FormatText::duration(model_->totalDuration())})));
    const int64_t missing = model_->missing();
    missing_->setText(PageLook::loc("%@ no disponibles", {std::to_string(missing)}));
    missing_->setVisible(missing > 0);
    play_->setEnabled(playable > 0);
    shuffle_->setEnabled(playable > 0);
    // Goes by all entries, not the playable ones. A playlist of 3 missing files shows its 3 rows,
    // with both play buttons disabled.
    static_cast<QStackedWidget*>(body_)->setCurrentWidget(model_->rowCount() == 0 ? empty_ : list_);
}

// Passes on just the current track's id, or none when nothing is current. It runs on every change
// of the player, and setCurrent() returns at once when the id is the same.
void PlaylistView::followPlayer() {
    if (!context_.player) return;
    const auto current = context_.player->currentTrack();
    model_->setCurrent(current ? std::optional<int64_t>(current->id) : std::nullopt);
}

void PlaylistView::play() {
    if (!model_->playable().empty()) context_.player->play(model_->playable(), 0);
}

void PlaylistView::playShuffled() {
    if (model_->playable().empty()) return;
    // A generator from the context takes the place of the system's, which lets a caller determine
    // the order.
    Random& random = context_.actions.random ? *context_.actions.random : Random::system();
    // The tracks are shuffled before they are handed over, so playback starts at 0 of the shuffled
    // order and the model's own order is untouched.
    context_.player->play(TrackActions::shuffled(model_->playable(), random), 0);
}

void PlaylistView::playFrom(int row) {
    // All playable tracks are handed over, not just those from this row on. For A, missing, C, row
    // 2 starts at position 1, and row 1 does nothing.
    if (const auto start = model_->startIndex(row)) context_.player->play(model_->playable(), *start);
}

// `row` must be a valid row, since path() does not check it. An unavailable entry gets only the
// action that removes it.
QMenu* PlaylistView::rowMenu(int row, QWidget* parent) {
    auto* menu = new QMenu(parent);
    // A copy: path() returns a reference into the model's rows, which a refresh replaces while the
    // menu is open.
    const std::string path = model_->path(row);
    // The menu acts on the entry it was opened on, also when the list changes meanwhile.
    const auto stillThere = [this, row, path] { return row < model_->rowCount() && model_->path(row) == path; };
    if (const Track* found = model_->track(row)) {
        // Copied for the same reason as the path: `found` points into the model's playable tracks.
        // The next two actions use this copy and so need no check that the entry is still there.
        const Track track = *found;
        Player* player = context_.player;
        menu->addAction(PageLook::loc("Reproducir desde aquí"), this, [this, row, stillThere] {
            if (stillThere()) playFrom(row);
        });
        menu->addAction(PageLook::loc("Reproducir a continuación"), this, [player, track] { player->playNext({track}); });
        menu->addAction(PageLook::loc("Añadir a la cola"), this, [player, track] { player->enqueue({track}); });
        menu->addSeparator();
        // Another computer's files are not on this one.
        if (!context_.library || !context_.library->remoteName()) {
            menu->addAction(PageLook::loc("Mostrar en el gestor de archivos"), this,
                            [path, hooks = context_.actions.reveal] { FileReveal::reveal(path, hooks); });
            menu->addSeparator();
        }
    }
    // removeEntry() compares row and path with the store itself, so stillThere() is not needed
    // here.
    menu->addAction(PageLook::loc("Quitar de la lista"), this, [this, row, path] { model_->removeEntry(row, path); });
    return menu;
}

}  // namespace quavel
