#include "UI/Pages/TrackTableModel.h"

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

TrackTableModel::TrackTableModel(QObject* parent) : QAbstractTableModel(parent) {}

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

void TrackTableModel::setTracks(std::vector<Track> tracks) {
    tracks_ = std::move(tracks);
    keys_.emplace(tracks_, Loc::language());
    resort();
}

void TrackTableModel::setOrder(TrackSortOrder order) {
    order_ = std::move(order);
    resort();
}

void TrackTableModel::resort() {
    beginResetModel();
    rows_ = keys_ ? TrackOrder::sort(*keys_, order_) : std::vector<uint32_t>{};
    rowOfId_.clear();
    rowOfId_.reserve(rows_.size());
    for (size_t r = 0; r < rows_.size(); ++r) rowOfId_.try_emplace(tracks_[rows_[r]].id, int(r));
    endResetModel();
}

std::vector<Track> TrackTableModel::rows() const {
    std::vector<Track> out;
    out.reserve(rows_.size());
    for (uint32_t i : rows_) out.push_back(tracks_[i]);
    return out;
}

int TrackTableModel::rowOf(int64_t id) const {
    const auto it = rowOfId_.find(id);
    return it == rowOfId_.end() ? -1 : it->second;
}

void TrackTableModel::setCurrent(std::optional<int64_t> id) {
    if (id == current_) return;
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
    for (const Track& t : tracks_) total += t.duration;
    return PageLook::loc("%@ pistas · %@",
                         {PageLook::grouped(int64_t(tracks_.size())), FormatText::duration(total)});
}

}  // namespace quavel
