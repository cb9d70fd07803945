#pragma once
// The per-tick publication of the player: the latest status of the output and
// the peak levels. Views that show the position watch this object instead of
// the player, which changes far less often. Main thread.

#include <vector>

#include <QObject>

#include "Records/EngineTypes.h"

namespace quavel {

class PlaybackState : public QObject {
    Q_OBJECT
public:
    static constexpr float kSilenceDB = -120.0f;

    explicit PlaybackState(QObject* parent = nullptr) : QObject(parent) {}

    const CoreStatus& status() const { return status_; }
    // Peak levels in dB of at most two channels; starts at silence.
    const std::vector<float>& peaksDB() const { return peaksDB_; }

    void publish(CoreStatus status) {
        status_ = std::move(status);
        emit statusChanged();
    }
    void setPeaksDB(std::vector<float> peaks) {
        peaksDB_ = std::move(peaks);
        emit peaksChanged();
    }

signals:
    void statusChanged();
    void peaksChanged();

private:
    CoreStatus status_;
    std::vector<float> peaksDB_{kSilenceDB, kSilenceDB};
};

}  // namespace quavel
