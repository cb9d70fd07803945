#pragma once
// The one volume control, 0 to 1, bound to every slider, wheel and knob, and
// the attenuation shown beside it. Main thread.

#include <functional>
#include <optional>

#include <QObject>

namespace quavel {

class VolumeState : public QObject {
    Q_OBJECT
public:
    explicit VolumeState(double volume, QObject* parent = nullptr);

    double volume() const { return volume_; }
    // Publishes the value, held to 0 … 1 (a NaN is refused), then calls
    // onChange when it differs from the previous one.
    void setVolume(double volume);
    std::optional<double> db() const { return db_; }
    // Publishes only a different value (absence and a number differ).
    void setDB(std::optional<double> db);
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    // The volume law: the gain is v², shown as 40·log10(v) dB, −120 dB at 0.
    static double gain(double volume) { return volume * volume; }
    static double decibels(double volume);
    // A stored or requested value as the control takes it: 0 … 1, nullopt for a NaN.
    static std::optional<double> held(double volume);

signals:
    void volumeChanged(double volume);
    void dbChanged();

private:
    double volume_;
    std::optional<double> db_;
    std::function<void()> onChange_;
};

}  // namespace quavel
