#pragma once
// The two app objects the API's routes work on, handed over by the app when
// it starts the API. Both are held weakly: once one is destroyed the routes
// find it absent. Main thread only.

#include <QPointer>

namespace quavel {

class Player;
class Library;

class APIContext {
public:
    static APIContext& shared();

    Player* player() const;
    Library* library() const;
    // Replaces both; nullptr for one that is not there (yet).
    void set(Player* player, Library* library);
    void clear() { set(nullptr, nullptr); }

private:
    QPointer<QObject> player_;
    QPointer<QObject> library_;
};

}  // namespace quavel
