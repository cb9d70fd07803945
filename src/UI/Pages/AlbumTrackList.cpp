/*
 * Builds the card of an album's tracks and acts for its rows, which only draw themselves and emit
 * signals. One index serves the album's tracks, rows_ and keyRow_ alike, and the rows are made
 * once and keep their order, so an index caught in a signal handler stays right. Mouse and
 * keyboard end in the same play(), toggleFavorite() and showMenu(). Playing marks and hearts are
 * read from the player and the stats by followPlayer() and followStats(), which have to be called
 * when those change.
 */
#include "UI/Pages/AlbumTrackList.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "Player/Player.h"
#include "Records/FormatText.h"
#include "Stores/PlayStats.h"
#include "UI/Kit/Eyebrow.h"
#include "UI/Kit/FocusRing.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/HomeStyle.h"
#include "UI/Kit/SectionTitle.h"
#include "UI/Kit/WebCard.h"
#include "UI/Pages/AlbumPageText.h"
#include "UI/Pages/AlbumTrackRow.h"
#include "UI/Pages/HomeParts.h"
#include "UI/Pages/PageLook.h"
#include "UI/Pages/PageParts.h"
#include "UI/Pages/TrackActions.h"

namespace quavel {

AlbumTrackList::AlbumTrackList(const PageContext& context, Album album, PlayStats& stats, QWidget* parent)
    : QWidget(parent), context_(context), album_(std::move(album)), stats_(stats) {
    setObjectName(QStringLiteral("trackCard"));
    setAccessibleName(PageLook::loc("Lista de pistas"));
    auto* column = PageParts::card(*this, 26, 14);
    QWidget* card = column->parentWidget();

    auto* head = new QHBoxLayout;
    head->addWidget(new SectionTitle(PageLook::loc("Canciones"), PageLook::loc("Lista de pistas"), card), 0,
                    Qt::AlignBottom);
    head->addStretch(1);
    total_ = HomeParts::label(QString::fromStdString(FormatText::duration(AlbumPageText::totalDuration(album_))),
                              Fonts::mono(12), HomeStyle::muted(), card);
    head->addWidget(total_, 0, Qt::AlignBottom);
    column->addLayout(head);
    column->addWidget(HomeParts::rule(card));

    auto* list = new QVBoxLayout;
    list->setSpacing(2);
    // Read with the track's index: an entry with a value puts a heading for that disc above the
    // track, an empty one puts nothing.
    const auto headings = AlbumPageText::discHeadings(album_);
    const auto& tracks = album_.tracks();
    rows_.reserve(tracks.size());
    for (size_t i = 0; i < tracks.size(); ++i) {
        if (headings[i]) {
            // The first heading needs no gap, as no disc stands above it.
            if (i > 0) list->addSpacing(18);
            auto* heading = new Eyebrow(PageLook::loc("Disco %@", {FormatText::decimal(*headings[i])}), card);
            heading->setContentsMargins(10, 0, 10, 0);
            headings_.push_back(heading);
            list->addWidget(heading);
            list->addSpacing(6);
        }
        auto* row = new AlbumTrackRow(tracks[i], AlbumPageText::showsArtist(tracks[i], album_), card);
        row->setFavorite(stats_.isFavorite(tracks[i].path));
        // The index is captured by value, because i is gone by the time the signal comes.
        connect(row, &AlbumTrackRow::playRequested, this, [this, i] { play(i); });
        connect(row, &AlbumTrackRow::heartClicked, this, [this, i] { toggleFavorite(i); });
        // Lets eventFilter() see presses on the row, which go to the row and not to this widget.
        row->installEventFilter(this);
        connect(row, &AlbumTrackRow::menuRequested, this, [this, i](const QPoint& at) {
            // The ring moves first, so the keys act on the row whose menu was opened.
            setKeyRow(int(i));
            showMenu(i, at);
        });
        rows_.push_back(row);
        list->addWidget(row);
    }
    column->addLayout(list);

    QColor hint = HomeStyle::muted();
    hint.setAlphaF(0.7);
    auto* tip = HomeParts::label(PageLook::loc("Doble clic en una pista para empezar por ella."), Fonts::mono(10.5),
                                 hint, card);
    tip->setContentsMargins(0, 4, 0, 0);
    column->addWidget(tip);
    // An empty list stays out of the Tab order, as its keys would have no row to act on.
    if (!rows_.empty()) setFocusPolicy(Qt::StrongFocus);
    followPlayer();
}

QString AlbumTrackList::totalText() const { return total_->text(); }

// Does nothing while the same track id is current, so it is cheap to call often. Without a current
// track the id is empty and the marks are cleared; setCurrent() leaves unchanged rows unpainted.
void AlbumTrackList::followPlayer() {
    const auto track = context_.player->currentTrack();
    const std::optional<int64_t> id = track ? std::optional<int64_t>(track->id) : std::nullopt;
    if (id == current_ && !rows_.empty()) return;
    current_ = id;
    for (AlbumTrackRow* row : rows_) row->setCurrent(id && row->track().id == *id);
}

void AlbumTrackList::followStats() {
    for (AlbumTrackRow* row : rows_) row->setFavorite(stats_.isFavorite(row->track().path));
}

// Hands over the whole album with the row's index as the start, not the single track.
void AlbumTrackList::play(size_t index) { context_.player->play(album_.tracks().toVector(), int(index)); }

// Changes only the store; the row's heart follows when followStats() reads it again.
void AlbumTrackList::toggleFavorite(size_t index) { stats_.toggleFavorite(rows_[index]->track().path); }

bool AlbumTrackList::eventFilter(QObject* watched, QEvent* event) {
    // A click on a row makes it the one the keys act on.
    if (event->type() == QEvent::MouseButtonPress)
        for (size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i] == watched) keyRow_ = int(i);
    return QWidget::eventFilter(watched, event);
}

void AlbumTrackList::setKeyRow(int row) {
    // std::clamp needs its lower bound not to exceed the upper one, which an empty list would
    // break with 0 and -1.
    if (rows_.empty()) return;
    // Stops at the ends without wrapping: in a list of 12, Up on row 0 asks for -1 and stays at 0,
    // Down on row 11 asks for 12 and stays at 11.
    keyRow_ = std::clamp(row, 0, int(rows_.size()) - 1);
    showFocus();
    // A tall list is one stop: the page scrolls to the row the keys act on.
    if (hasFocus())
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(w)) {
                area->ensureWidgetVisible(rows_[size_t(keyRow_)], 0, 24);
                break;
            }
}

// Goes over all rows, so the old ring goes out as the new one appears. It has to run after each
// change of focus or of the ringed row.
void AlbumTrackList::showFocus() {
    const bool shown = hasFocus() && FocusRing::keyboardOn(*this);
    for (size_t i = 0; i < rows_.size(); ++i) rows_[i]->setFocusShown(shown && int(i) == keyRow_);
}

// QScrollArea reads this rectangle when it brings a focused child into view, so it goes to the
// ringed row and not to the whole card. mapTo() gives the row's place in this widget's own
// coordinates, as a scroll area expects.
QVariant AlbumTrackList::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query != Qt::ImCursorRectangle || keyRow_ < 0) return QWidget::inputMethodQuery(query);
    const AlbumTrackRow* row = rows_[size_t(keyRow_)];
    return QRect(row->mapTo(this, QPoint(0, 0)), row->size());
}

void AlbumTrackList::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // A list that had a ringed row before keeps it when focus returns.
    if (keyRow_ < 0) {
        // The playing track when it is on this album, else the first.
        int start = 0;
        for (size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i]->isCurrent()) start = int(i);
        keyRow_ = start;
    }
    showFocus();
}

void AlbumTrackList::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    showFocus();
}

void AlbumTrackList::keyPressEvent(QKeyEvent* event) {
    // Keypad keys carry a modifier of their own; dropping it lets the keypad's Enter work as
    // Return does. Other modifiers send the key on to the base class.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (rows_.empty() || keyRow_ < 0 || modifiers != Qt::NoModifier) return QWidget::keyPressEvent(event);
    // The arrows show the ring even after a click put the focus here.
    const auto move = [this](int row) {
        // Comes before setKeyRow(), whose showFocus() asks whether the keyboard's ring is on.
        window()->setAttribute(Qt::WA_KeyboardFocusChange);
        setKeyRow(row);
    };
    switch (event->key()) {
    case Qt::Key_Up: move(keyRow_ - 1); break;
    case Qt::Key_Down: move(keyRow_ + 1); break;
    case Qt::Key_Home: move(0); break;
    case Qt::Key_End: move(int(rows_.size()) - 1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: play(size_t(keyRow_)); break;
    case kFavoriteKey: toggleFavorite(size_t(keyRow_)); break;
    default: return QWidget::keyPressEvent(event);
    }
}

void AlbumTrackList::contextMenuEvent(QContextMenuEvent* event) {
    // The menu key opens the ringed row's menu; a row opens its own on a right click.
    if (event->reason() != QContextMenuEvent::Keyboard || keyRow_ < 0) return QWidget::contextMenuEvent(event);
    const AlbumTrackRow* row = rows_[size_t(keyRow_)];
    // There is no pointer position here, so the menu opens 40 pixels into the row at half its
    // height.
    showMenu(size_t(keyRow_), row->mapToGlobal(QPoint(40, row->height() / 2)));
}

void AlbumTrackList::showMenu(size_t index, const QPoint& globalPos) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    TrackActions::populate(*menu, {album_.tracks()[index]}, context_.targets());
    menu->popup(globalPos);
}

}  // namespace quavel
