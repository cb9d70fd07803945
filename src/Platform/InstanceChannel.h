#pragma once
// The running Quavel's door for a later launch by the same user: a local
// socket beside the instance lock, on which only the lock's holder listens.
// A later launch connects, asks with one line ("show") for the main window,
// and leaves once the answer ("shown") came back: it is sent only when the
// window is on screen.
// The socket lies in the user's own support folder and is made for the user
// alone. A connection that sends no line within a few seconds is closed, and
// only a few wait at once: a new one closes the oldest.
// Main thread (the listener); askToShow on any thread.

#include <QObject>

#include <deque>
#include <functional>
#include <string>

class QLocalServer;
class QLocalSocket;

namespace quavel {

class InstanceChannel : public QObject {
    Q_OBJECT
public:
    static constexpr double kLineSeconds = 5;  // a connection's time to send its line
    static constexpr size_t kMaxWaiting = 8;   // connections open at once

    // Listens at `path`, first removing a socket left there by a process that
    // ended: the caller holds the instance lock, so nothing else listens
    // there. `show` runs for each request and says whether the window is on
    // screen; only then is the request answered.
    InstanceChannel(const std::string& path, std::function<bool()> show, QObject* parent = nullptr,
                    double lineSeconds = kLineSeconds);
    ~InstanceChannel() override;  // the socket file goes with it

    bool listening() const;
    // Why it does not listen, "" while it does.
    QString error() const;

    // A later launch: asks the process listening at `path` to show its main
    // window. True once it answered; false when no answer came within
    // `seconds` (nothing listens, or the one holding the lock does not answer).
    // Connecting is tried again until then: the running one may still be
    // starting. Blocks; needs no Qt application.
    static bool askToShow(const std::string& path, double seconds);

    enum class Answer {
        shown,     // the window is on screen
        declined,  // the request was read and not answered (no window to show)
        nobody,    // nothing listens, or the door closed with the request unread (its holder quits)
        silent,    // no answer within the time given
    };
    // One request, waiting at most `seconds` for its answer; at once when nothing listens.
    static Answer ask(const std::string& path, double seconds);

private:
    void accept();
    void read(QLocalSocket* socket);
    void drop(QLocalSocket* socket);

    std::function<bool()> show_;
    const int lineMs_;
    QLocalServer* server_;
    std::deque<QLocalSocket*> open_;  // oldest first; each leaves when it disconnects
};

}  // namespace quavel
