#pragma once
// The two app objects the API's routes work on. The app hands them over when
// it starts the API and takes them back (clear) before it destroys either,
// so a route never meets a dead object. Main thread only.

namespace quavel {

class Player;
class Library;

class APIContext {
public:
    static APIContext& shared();

    Player* player() const { return player_; }
    Library* library() const { return library_; }
    // Replaces both; nullptr for one that is not there (yet).
    void set(Player* player, Library* library);
    void clear() { set(nullptr, nullptr); }

private:
    Player* player_ = nullptr;
    Library* library_ = nullptr;
};

}  // namespace quavel
