#pragma once
// The desktop asks a program to end with SIGTERM (logging out, shutting
// down) and a terminal with SIGINT or SIGHUP. Each becomes an ordinary quit on
// the main thread, so the player's shutdown runs as it does for the Quit
// command. Main thread.

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace quavel {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // `quit` runs on the main thread once per signal received.
    explicit TerminationSignals(std::function<void()> quit, QObject* parent = nullptr);
    ~TerminationSignals() override;

    // False when the signals could not be taken over (they then end the program as before).
    bool installed() const { return notifier_ != nullptr; }

private:
    std::function<void()> quit_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace quavel
