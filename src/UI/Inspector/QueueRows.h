#pragma once
// The queue's rows for a list view, identified by their offset (the same
// file queued twice gives two rows), and the delegate that draws one: the
// cover (with the waveform plate on the loaded row), title and artist, the
// radio's mark (with its help text) and the format. Covers come from the cover store's memory;
// one missing is asked for once and the view repaints when it arrives.
// Main thread.

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "Records/Track.h"

namespace quavel {

class ArtworkStore;

class QueueRows : public QAbstractListModel {
    Q_OBJECT
public:
    explicit QueueRows(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    void setQueue(const std::vector<Track>* queue);
    void setCurrent(std::optional<int> row);
    void setRadioPaths(const std::unordered_set<std::string>* paths);
    const Track* track(int row) const;
    bool isCurrent(int row) const { return current_ && *current_ == row; }
    bool fromRadio(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const std::vector<Track>* queue_ = nullptr;
    const std::unordered_set<std::string>* radio_ = nullptr;
    std::optional<int> current_;
};

class QueueRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    QueueRowDelegate(const QueueRows& rows, ArtworkStore& covers, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Over the radio's mark: its help text.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    // Where a row's radio mark is drawn; empty for a row the radio did not choose.
    QRectF radioMark(const QStyleOptionViewItem& option, const QModelIndex& index) const;

signals:
    void coverArrived();

private:
    const QueueRows& rows_;
    ArtworkStore& covers_;
    mutable std::unordered_set<std::string> asked_;
};

}  // namespace quavel
