#pragma once
// The rows of a track table: the caller's tracks ordered by a multi-key sort
// order, re-sorted only when the tracks or the order change. A short list is
// sorted at once; a longer one (the whole library) gets its collation keys and
// order on the model's own queue while the old rows stay shown, and only the
// newest request is applied. The player's current track is marked in the
// title cell; a change of it repaints two cells and never re-sorts. Main thread.

#include <QAbstractTableModel>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Library/TrackSort.h"

namespace quavel {

class SerialQueue;

class TrackTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumns = 7;
    // The row's Track::id, as qlonglong.
    static constexpr int IdRole = Qt::UserRole + 1;

    // Lists of more than `inlineLimit` tracks are sorted off the main thread.
    static constexpr size_t kInlineLimit = 5000;

    explicit TrackTableModel(QObject* parent = nullptr, size_t inlineLimit = kInlineLimit);
    ~TrackTableModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static TrackColumn column(int section) { return TrackColumn(section); }

    void setTracks(std::vector<Track> tracks);
    // The tracks shown (a newer list may still be sorting).
    const std::vector<Track>& tracks() const { return *tracks_; }
    void setOrder(TrackSortOrder order);
    // The order asked for last.
    const TrackSortOrder& order() const { return order_; }
    // A sort is still under way.
    bool sorting() const { return applied_ != generation_; }
    // The tracks in display order.
    std::vector<Track> rows() const;
    const Track& row(int r) const { return (*tracks_)[rows_[size_t(r)]]; }
    // The display row of a track id, or −1.
    int rowOf(int64_t id) const;

    void setCurrent(std::optional<int64_t> id);
    std::optional<int64_t> current() const { return current_; }

    // "%@ pistas · %@": the grouped count and the total duration of the tracks.
    QString summary() const;

signals:
    // Around every change of the shown rows: a view keeps its selection across it.
    void aboutToResort();
    void resorted();

private:
    using TrackList = std::shared_ptr<const std::vector<Track>>;
    using KeyList = std::shared_ptr<const TrackOrder::Keys>;
    void resort();
    void apply(uint64_t generation, TrackList tracks, KeyList keys, std::vector<uint32_t> rows);
    // Lets go of a long list or its keys on the queue: freeing the whole
    // library's tracks takes longer than a frame.
    template <typename T>
    void retire(std::shared_ptr<T>& p);

    const size_t inlineLimit_;
    std::unique_ptr<SerialQueue> queue_;  // made with the first long list
    uint64_t generation_ = 0;             // of the newest request
    uint64_t applied_ = 0;                // of the rows shown
    TrackList wanted_;                    // the newest list, with its keys once made
    KeyList wantedKeys_;
    TrackList tracks_;  // shown
    TrackSortOrder order_ = TrackOrder::initial();
    std::vector<uint32_t> rows_;
    std::unordered_map<int64_t, int> rowOfId_;
    std::optional<int64_t> current_;
};

}  // namespace quavel
