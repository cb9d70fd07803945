/*
 * Holds a resolved copy of one playlist and keeps it in step with the store. resolve() builds the
 * rows from the store's paths and the library lookup, and refresh() calls it only when something
 * differs or when forced. move() and remove() change the copy first through rearrange() and then
 * tell the store, so the refresh() that follows the store's change finds equal paths and does
 * nothing. paths_, entryTrack_ and playable_ must change together, since rows reach their tracks
 * through entryTrack_.
 */
#include "UI/Playlists/PlaylistPageModel.h"

#include "Records/FormatText.h"

namespace quavel {

PlaylistPageModel::PlaylistPageModel(PlaylistStore& store, TrackLookup library, Uuid id, QObject* parent)
    : QAbstractListModel(parent), store_(store), library_(std::move(library)), id_(id) {
    // Forced, because a missing playlist would otherwise equal the initial empty state and never
    // be resolved.
    refresh(true);
}

int PlaylistPageModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(paths_.size());
}

QVariant PlaylistPageModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (role == Qt::DisplayRole) {
        const Track* t = track(index.row());
        // An entry without a track shows its whole path.
        return QString::fromStdString(t ? t->displayTitle() : paths_[size_t(index.row())]);
    }
    return {};
}

Qt::ItemFlags PlaylistPageModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractListModel::flags(index);
    // Entries can be dragged but not dropped onto; only the invalid root index takes drops, which
    // means between the rows.
    return index.isValid() ? f | Qt::ItemIsDragEnabled : f | Qt::ItemIsDropEnabled;
}

// The pointer leads into playable_, so it holds only until the next resolve() or rearrange().
const Track* PlaylistPageModel::track(int row) const {
    if (row < 0 || size_t(row) >= entryTrack_.size()) return nullptr;
    const int32_t at = entryTrack_[size_t(row)];
    return at < 0 ? nullptr : &playable_[size_t(at)];
}

bool PlaylistPageModel::isCurrent(int row) const {
    const Track* t = track(row);
    return t && current_ && t->id == *current_;
}

std::optional<int> PlaylistPageModel::startIndex(int row) const {
    if (row < 0 || size_t(row) >= entryTrack_.size() || entryTrack_[size_t(row)] < 0) return std::nullopt;
    // The entry itself, not the first entry of the same file.
    return entryTrack_[size_t(row)];
}

void PlaylistPageModel::refresh(bool force) {
    const Playlist* list = nullptr;
    for (const Playlist& p : store_.lists())
        if (p.id == id_) {
            list = &p;
            break;
        }
    // Unforced, the rows stay when the playlist is still missing, or still there with the same
    // name and paths. A change in the library leaves all of these equal, which is why it needs
    // `force`.
    if (!force && exists_ == (list != nullptr) && (!list || (list->name == name_ && list->paths == paths_))) return;
    beginResetModel();
    resolve(list);
    endResetModel();
}

void PlaylistPageModel::resolve(const Playlist* list) {
    ++resolves_;
    exists_ = list != nullptr;
    name_ = list ? list->name : std::string();
    paths_ = list ? list->paths : std::vector<std::string>();
    playable_.clear();
    // Every entry starts as unavailable. With paths A, B, C and B unknown, playable_ becomes A, C
    // and entryTrack_ becomes 0, -1, 1.
    entryTrack_.assign(paths_.size(), -1);
    totalDuration_ = 0;
    for (size_t i = 0; i < paths_.size(); ++i) {
        auto t = library_ ? library_(paths_[i]) : std::nullopt;
        if (!t) continue;
        entryTrack_[i] = int32_t(playable_.size());
        totalDuration_ += FormatText::shownSeconds(t->duration);
        playable_.push_back(std::move(*t));
    }
}

void PlaylistPageModel::setCurrent(std::optional<int64_t> trackId) {
    if (trackId == current_) return;
    const auto old = current_;
    current_ = trackId;
    // Every entry of the file that stops or starts playing, and no other row.
    for (size_t i = 0; i < entryTrack_.size(); ++i) {
        if (entryTrack_[i] < 0) continue;
        const int64_t id = playable_[size_t(entryTrack_[i])].id;
        // An empty optional equals no id, so nothing is unmarked when no track was current before.
        if (id == old || id == trackId) {
            const QModelIndex at = index(int(i));
            emit dataChanged(at, at);
        }
    }
}

bool PlaylistPageModel::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                                 const QModelIndex& destinationParent, int destinationChild) {
    // The list is flat, so a valid parent on either side is refused.
    if (sourceParent.isValid() || destinationParent.isValid() || count <= 0) return false;
    std::set<int64_t> rows;
    for (int r = sourceRow; r < sourceRow + count; ++r) rows.insert(r);
    move(rows, destinationChild);
    return true;
}

bool PlaylistPageModel::removeRows(int row, int count, const QModelIndex& parent) {
    if (parent.isValid() || count <= 0) return false;
    std::set<int64_t> rows;
    for (int r = row; r < row + count; ++r) rows.insert(r);
    remove(rows);
    return true;
}

void PlaylistPageModel::move(const std::set<int64_t>& rows, int64_t destination) {
    const auto count = int64_t(paths_.size());
    // The store ignores positions outside the playlist; so do the rows.
    if (rows.empty() || destination < 0 || destination > count || *rows.begin() < 0 || *rows.rbegin() >= count) {
        store_.move(rows, destination, id_);
        return;
    }
    // The moved entries, in their order, go before `destination`, as the store places them.
    std::vector<size_t> moving, order;
    int64_t insertAt = destination;
    for (int64_t i = 0; i < count; ++i) {
        if (rows.count(i)) {
            moving.push_back(size_t(i));
            // `destination` counts positions before the move, so each moved entry above it shifts
            // the insertion point up by one. With 5 entries, rows 1 and 3 and destination 4,
            // insertAt drops to 2 and the order becomes 0, 2, 1, 3, 4.
            if (i < destination) --insertAt;
        } else {
            order.push_back(size_t(i));
        }
    }
    order.insert(order.begin() + insertAt, moving.begin(), moving.end());
    // The rows are rearranged as they are (a drag must not resolve 10,000
    // entries again); the store's change then finds them equal to its own.
    emit layoutAboutToBeChanged();
    std::vector<int> newRow(order.size());
    // Inverts `order`, which lists old positions by new row; newRow gives the new row of an old
    // position.
    for (size_t at = 0; at < order.size(); ++at) newRow[order[at]] = int(at);
    rearrange(order);
    // Selection and current row are held as persistent indexes, so remapping them keeps them on
    // the moved entries.
    QModelIndexList from = persistentIndexList(), to;
    for (const QModelIndex& i : from) to.append(index(newRow[size_t(i.row())]));
    changePersistentIndexList(from, to);
    emit layoutChanged();
    store_.move(rows, destination, id_);
}

void PlaylistPageModel::remove(const std::set<int64_t>& rows) {
    std::vector<size_t> kept;
    for (size_t i = 0; i < paths_.size(); ++i)
        if (!rows.count(int64_t(i))) kept.push_back(i);
    // Positions outside the playlist match no entry, so a set with only such rows causes no reset.
    if (kept.size() != paths_.size()) {
        beginResetModel();
        rearrange(kept);
        endResetModel();
    }
    store_.remove(rows, id_);
}

// Moves strings and tracks out of the old vectors, so a position may appear in `order` only once.
// Positions left out are dropped.
void PlaylistPageModel::rearrange(const std::vector<size_t>& order) {
    std::vector<std::string> paths;
    std::vector<Track> playable;
    std::vector<int32_t> entryTrack;
    paths.reserve(order.size());
    entryTrack.reserve(order.size());
    totalDuration_ = 0;
    for (size_t old : order) {
        paths.push_back(std::move(paths_[old]));
        const int32_t at = entryTrack_[old];
        if (at < 0) {
            entryTrack.push_back(-1);
            continue;
        }
        // playable_ indexes are numbered afresh in the new order: entryTrack_ 0, -1, 1 with order
        // 2, 0 becomes 0, 1. The total is summed again too, as entries may have gone.
        entryTrack.push_back(int32_t(playable.size()));
        totalDuration_ += FormatText::shownSeconds(playable_[size_t(at)].duration);
        playable.push_back(std::move(playable_[size_t(at)]));
    }
    paths_ = std::move(paths);
    playable_ = std::move(playable);
    entryTrack_ = std::move(entryTrack);
}

bool PlaylistPageModel::removeEntry(int row, const std::string& path) {
    const auto list = store_.list(id_);
    // Checked against the store's current list, not the rows held here. The rows are left alone
    // and follow at the next refresh().
    if (!list || row < 0 || size_t(row) >= list->paths.size() || list->paths[size_t(row)] != path) return false;
    store_.remove({row}, id_);
    return true;
}

}  // namespace quavel
