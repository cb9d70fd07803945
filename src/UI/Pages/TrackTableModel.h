#pragma once
// The rows of a track table: the caller's tracks ordered by a multi-key sort
// order, re-sorted only when the tracks or the order change. The player's
// current track is marked in the title cell; a change of it repaints two
// cells and never re-sorts. Main thread.

#include <QAbstractTableModel>

#include <optional>
#include <unordered_map>
#include <vector>

#include "Library/TrackSort.h"

namespace quavel {

class TrackTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumns = 7;
    // The row's Track::id, as qlonglong.
    static constexpr int IdRole = Qt::UserRole + 1;

    explicit TrackTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static TrackColumn column(int section) { return TrackColumn(section); }

    void setTracks(std::vector<Track> tracks);
    const std::vector<Track>& tracks() const { return tracks_; }
    void setOrder(TrackSortOrder order);
    const TrackSortOrder& order() const { return order_; }
    // The tracks in display order.
    std::vector<Track> rows() const;
    const Track& row(int r) const { return tracks_[rows_[size_t(r)]]; }
    // The display row of a track id, or −1.
    int rowOf(int64_t id) const;

    void setCurrent(std::optional<int64_t> id);
    std::optional<int64_t> current() const { return current_; }

    // "%@ pistas · %@": the grouped count and the total duration of the tracks.
    QString summary() const;

private:
    void resort();

    std::vector<Track> tracks_;
    std::optional<TrackOrder::Keys> keys_;
    TrackSortOrder order_ = TrackOrder::initial();
    std::vector<uint32_t> rows_;
    std::unordered_map<int64_t, int> rowOfId_;
    std::optional<int64_t> current_;
};

}  // namespace quavel
