/*
 * Compares each queued track with the library's record of the same path and hands the records that
 * differ to the player.
 */
#include "Player/LibraryTags.h"

#include <vector>

#include "Library/Library.h"
#include "Player/Player.h"

namespace quavel {

void followLibraryTags(Library& library, Player& player) {
    QObject::connect(&library, &Library::tracksChanged, &player, [&library, &player] {
        std::vector<Track> changed;
        const auto look = [&](const std::vector<Track>& entries) {
            for (const Track& entry : entries)
                if (auto now = library.track(entry.path); now && !(*now == entry)) changed.push_back(std::move(*now));
        };
        look(player.queue());
        // The unshuffled order, when there is one, is compared too; a track in both can be
        // collected twice.
        if (const auto& order = player.unshuffled()) look(*order);
        if (!changed.empty()) player.takeTags(changed);
    });
}

}  // namespace quavel
