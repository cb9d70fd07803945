#pragma once
// The settings window's "Actualizaciones" pane: the launch-check toggle, the
// installed version, the time of the last successful check (read again each
// time the pane is shown) and a button that checks now. Main thread.

#include <QWidget>

#include <functional>

class QLabel;

namespace quavel {

class BoundToggle;
class Settings;
struct RunningSystem;

class UpdateSettings : public QWidget {
    Q_OBJECT
public:
    UpdateSettings(Settings& settings, const RunningSystem& system, std::function<void()> checkNow,
                   QWidget* parent = nullptr);

    BoundToggle* atLaunch() const { return atLaunch_; }
    // The "Última comprobación" row; hidden while no check has succeeded.
    QWidget* lastCheckRow() const { return lastRow_; }
    QString lastCheckText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void readLastCheck();

    Settings& settings_;
    BoundToggle* atLaunch_;
    QWidget* lastRow_;
    QLabel* lastValue_;
};

}  // namespace quavel
