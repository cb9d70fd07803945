/*
 * Keeps a list of tracks and shows it in sorted order without moving a track: rows_ holds indices
 * into the shared list tracks_. Both setTracks and setOrder end in resort, which sorts at once or
 * on the queue and hands the result to apply. There the list, the rows and the id lookup are
 * swapped inside one model reset. wanted_ is the list asked for last and tracks_ the one shown, so
 * they differ while a long list is being sorted. Every request takes a new generation number, by
 * which apply tells a late result from the newest.
 */
#include "UI/Pages/TrackTableModel.h"

#include <QPointer>

#include "Platform/MainLoop.h"
#include "Platform/SerialQueue.h"
#include "Records/FormatText.h"
#include "Records/Loc.h"
#include "UI/Kit/Theme.h"
#include "UI/Pages/PageLook.h"

namespace quavel {
namespace {

const char* const kTitles[TrackTableModel::kColumns] = {"Nº", "Título", "Artista", "Álbum", "Año", "Duración",
                                                        "Formato"};

QString text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TrackTableModel::TrackTableModel(QObject* parent, size_t inlineLimit)
    : QAbstractTableModel(parent),
      inlineLimit_(inlineLimit),
      wanted_(std::make_shared<const std::vector<Track>>()),
      tracks_(wanted_) {}

TrackTableModel::~TrackTableModel() = default;

int TrackTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int TrackTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant TrackTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const Track& t = row(index.row());
    const TrackColumn c = column(index.column());
    switch (role) {
        case Qt::DisplayRole:
            switch (c) {
                case TrackColumn::number: return t.trackNo >= 1 ? QString::number(t.trackNo) : QString();
                case TrackColumn::title: return text(t.displayTitle());
                case TrackColumn::artist: return text(t.displayArtist());
                case TrackColumn::album: return text(t.displayAlbum());
                case TrackColumn::year: return t.year >= 1 ? QString::number(t.year) : QString();
                case TrackColumn::duration: return text(FormatText::duration(t.duration));
                case TrackColumn::format: return text(t.formatLabel());
            }
            return {};
        case Qt::ForegroundRole:
            switch (c) {
                case TrackColumn::number:
                case TrackColumn::year:
                case TrackColumn::duration: return Theme::muted();
                case TrackColumn::title: return current_ && *current_ == t.id ? Theme::accent() : Theme::text();
                case TrackColumn::format: return Theme::formatColor(t);
                default: return Theme::text();
            }
        case Qt::FontRole:
            if (c == TrackColumn::number || c == TrackColumn::duration) return Theme::mono();
            return {};
        case Qt::TextAlignmentRole:
            if (c == TrackColumn::number || c == TrackColumn::duration)
                return int(Qt::AlignRight | Qt::AlignVCenter);
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        case IdRole: return qlonglong(t.id);
        default: return {};
    }
}

QVariant TrackTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns) return {};
    if (role == Qt::DisplayRole) return PageLook::loc(kTitles[section]);
    return {};
}

template <typename T>
void TrackTableModel::retire(std::shared_ptr<T>& p) {
    // The closure takes over this reference, so if it is the last one the memory is freed where
    // the closure dies, not here. With no queue yet the pointer is still full, and the reset below
    // lets go of it on the spot.
    if (queue_ && p) queue_->async([gone = std::move(p)] {});
    p.reset();
}

void TrackTableModel::setTracks(std::vector<Track> tracks) {
    wanted_ = std::make_shared<const std::vector<Track>>(std::move(tracks));
    // The keys were built from the previous list. Left in place, resort would order the new tracks
    // by the old ones' keys.
    retire(wantedKeys_);
    resort();
}

void TrackTableModel::setOrder(TrackSortOrder order) {
    order_ = std::move(order);
    resort();
}

void TrackTableModel::resort() {
    // Raised on both paths, so a short list sorted at once also outdates a long sort that is still
    // on the queue.
    const uint64_t generation = ++generation_;
    if (wanted_->size() <= inlineLimit_) {
        KeyList keys = wantedKeys_ ? wantedKeys_ : std::make_shared<const TrackOrder::Keys>(*wanted_, Loc::language());
        auto rows = TrackOrder::sort(*keys, order_);
        apply(generation, wanted_, std::move(keys), std::move(rows));
        return;
    }
    if (!queue_) queue_ = std::make_unique<SerialQueue>("Quavel.trackSort");
    // The model may be gone by the time the result comes back. The worker only carries this
    // pointer along; it is tested in the posted closure.
    QPointer<TrackTableModel> self(this);
    // List, keys, order and language are captured by value, so the worker reads no member that a
    // later call may change. An outdated request is still sorted in full; only its rows are
    // dropped, in apply.
    queue_->async([self, generation, tracks = wanted_, keys = wantedKeys_, order = order_,
                   language = Loc::language()]() mutable {
        if (!keys) keys = std::make_shared<const TrackOrder::Keys>(*tracks, language);
        auto rows = TrackOrder::sort(*keys, order);
        MainLoop::post([self, generation, tracks = std::move(tracks), keys = std::move(keys),
                        rows = std::move(rows)]() mutable {
            if (self) self->apply(generation, std::move(tracks), std::move(keys), std::move(rows));
        });
    });
}

// A late result can still be of use. If the order changes while generation 1 is sorting, its rows
// are dropped because generation_ is 2, but its keys are kept as long as the list is the same
// object.
void TrackTableModel::apply(uint64_t generation, TrackList tracks, KeyList keys, std::vector<uint32_t> rows) {
    if (tracks == wanted_) wantedKeys_ = keys;  // a later order reuses them
    if (generation != generation_) return;       // a newer request is under way
    // Sent while the old rows are in place, since the view turns its selected rows into ids here.
    emit aboutToResort();
    beginResetModel();
    // After a mere change of order, tracks is the same list, so this drops one reference and frees
    // nothing. The list and rows_ must change together, as row() indexes one through the other.
    retire(tracks_);
    tracks_ = std::move(tracks);
    rows_ = std::move(rows);
    applied_ = generation;
    rowOfId_.clear();
    rowOfId_.reserve(rows_.size());
    // With a repeated id, try_emplace keeps the first entry, so rowOf gives the topmost row.
    for (size_t r = 0; r < rows_.size(); ++r) rowOfId_.try_emplace((*tracks_)[rows_[r]].id, int(r));
    endResetModel();
    emit resorted();
}

std::vector<Track> TrackTableModel::rows() const {
    std::vector<Track> out;
    out.reserve(rows_.size());
    for (uint32_t i : rows_) out.push_back((*tracks_)[i]);
    return out;
}

int TrackTableModel::rowOf(int64_t id) const {
    const auto it = rowOfId_.find(id);
    return it == rowOfId_.end() ? -1 : it->second;
}

void TrackTableModel::setCurrent(std::optional<int64_t> id) {
    if (id == current_) return;
    // current_ changes before the signals go out, so a view that repaints on them reads the new
    // colour for both cells. An id that is not in the table has row −1 and is passed over.
    const std::optional<int64_t> old = current_;
    current_ = id;
    const int title = int(TrackColumn::title);
    for (const auto& which : {old, id}) {
        if (!which) continue;
        const int r = rowOf(*which);
        if (r >= 0) emit dataChanged(index(r, title), index(r, title), {Qt::ForegroundRole});
    }
}

QString TrackTableModel::summary() const {
    double total = 0;
    // Counts the list shown, not wanted_, so the summary agrees with the rows while a newer list
    // is being sorted.
    for (const Track& t : *tracks_) total += FormatText::shownSeconds(t.duration);
    const auto count = int64_t(tracks_->size());
    return QString::fromStdString(
        Loc::plural(count, "%@ pista · %@", "%@ pistas · %@", {PageLook::grouped(count), FormatText::duration(total)}));
}

}  // namespace quavel
