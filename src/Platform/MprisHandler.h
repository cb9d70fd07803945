#pragma once
// What the MPRIS service asks of the program: the position when a client
// reads it, and the remote commands. Called on the main thread.

#include <QString>
#include <QtGlobal>

namespace quavel {

class MprisHandler {
public:
    virtual ~MprisHandler() = default;

    // Microseconds into the current track.
    virtual qint64 positionUs() const = 0;

    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void playPause() = 0;
    virtual void stop() = 0;
    virtual void next() = 0;
    virtual void previous() = 0;
    // Moves by offsetUs from the current position.
    virtual void seek(qint64 offsetUs) = 0;
    // Moves to positionUs when trackId names the current track.
    virtual void setPosition(const QString& trackId, qint64 positionUs) = 0;
    // "None", "Track" or "Playlist".
    virtual void setLoopStatus(const QString& status) = 0;
    virtual void setShuffle(bool on) = 0;
    // Whether raise() can bring the program's main window forward.
    virtual bool canRaise() const = 0;
    // Shows the main window and brings it forward (made anew when it was closed).
    virtual void raise() = 0;
};

}  // namespace quavel
