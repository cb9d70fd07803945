#pragma once
// What the shell calls on the player: transport, the two output settings of
// the playback menu, and the quit sequence. The process's Player is reached
// through this, so the shell's wiring and menus can be checked against a fake.
// Main thread.

namespace quavel {

class Player;

class AppPlayer {
public:
    virtual ~AppPlayer() = default;
    virtual void togglePlay() = 0;
    virtual void next() = 0;
    virtual void previous() = 0;
    virtual void stop() = 0;
    // The quit sequence: renderer, listening log, queue file, engine.
    virtual void shutdown() = 0;
    virtual bool exclusive() const = 0;
    virtual void setExclusive(bool on) = 0;
    virtual bool autoRate() const = 0;
    virtual void setAutoRate(bool on) = 0;
    // The player object itself, for services that keep a reference to it;
    // null while this build has none.
    virtual Player* model() { return nullptr; }
};

}  // namespace quavel
