#include "API/APIContext.h"

namespace quavel {

APIContext& APIContext::shared() {
    static APIContext context;
    return context;
}

void APIContext::set(Player* player, Library* library) {
    player_ = player;
    library_ = library;
}

}  // namespace quavel
