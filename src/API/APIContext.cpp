/*
 * Keeps one process-wide player and library pair as QObject pointers; set replaces both together,
 * and the getters cast back to the real types.
 */
#include "API/APIContext.h"

#include "Library/Library.h"
#include "Player/Player.h"

namespace quavel {

APIContext& APIContext::shared() {
    static APIContext context;
    return context;
}

Player* APIContext::player() const { return static_cast<Player*>(player_.data()); }

Library* APIContext::library() const { return static_cast<Library*>(library_.data()); }

void APIContext::set(Player* player, Library* library) {
    player_ = player;
    library_ = library;
}

}  // namespace quavel
