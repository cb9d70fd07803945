#pragma once
// The volume in decibels beside a volume control ("−12 dB", "−∞ dB"; empty
// while the device has not reported its level). It follows VolumeState's db;
// the caller sets its font and colour. Main thread.

#include <QLabel>

namespace quavel {

class VolumeState;

class VolumeDBLabel : public QLabel {
    Q_OBJECT
public:
    explicit VolumeDBLabel(VolumeState& volume, QWidget* parent = nullptr);
};

}  // namespace quavel
