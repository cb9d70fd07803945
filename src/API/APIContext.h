#pragma once
// The two app objects the API's routes work on, handed over by the app when
// it starts the API. The player is held weakly: once it is destroyed the
// routes find it absent. The app clears the library before it destroys it.
// Main thread only.

#include <QPointer>

namespace quavel {

class Player;
class Library;

class APIContext {
public:
    static APIContext& shared();

    Player* player() const;
    Library* library() const { return library_; }
    // Replaces both; nullptr for one that is not there (yet).
    void set(Player* player, Library* library);
    void clear() { set(nullptr, nullptr); }

private:
    QPointer<QObject> player_;
    Library* library_ = nullptr;
};

}  // namespace quavel
