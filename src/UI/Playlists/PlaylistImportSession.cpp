/*
 * Collects what an import found and turns the reviewed items into playlists and favourites. The
 * calls come in the order begin, then addResult or addError with the generation that begin
 * returned, then finish, and only after that can apply act. apply works once per import, because
 * the summary it stores keeps canApply false until the next begin. The signals carry no data, so
 * listeners read the state again through the getters.
 */
#include "UI/Playlists/PlaylistImportSession.h"

#include "Platform/Text.h"
#include "Records/Loc.h"
#include "Stores/PlayStats.h"
#include "Stores/PlaylistStore.h"

namespace quavel {

const char* PlaylistImportSession::rawValue(Target target) {
    switch (target) {
        case Target::playlist: return "Lista";
        case Target::favorites: return "Favoritas";
        case Target::both: return "Lista y favoritas";
    }
    // Reached only by a value outside the enum, which the switch leaves open.
    return "Lista";
}

PlaylistImportSession& PlaylistImportSession::shared() {
    // Never deleted, so it stays usable while other static objects are destroyed at exit.
    static PlaylistImportSession* session = new PlaylistImportSession;
    return *session;
}

PlaylistImportSession::PlaylistImportSession(QObject* parent) : QObject(parent) {}

uint64_t PlaylistImportSession::begin() {
    // Raising the number first makes calls still carrying the old one fail their check. The
    // signals go out only after all fields are reset, so a listener never sees old items beside
    // the new state.
    ++generation_;
    items_.clear();
    errors_.clear();
    done_.reset();
    busy_ = true;
    emit itemsChanged();
    emit stateChanged();
    return generation_;
}

void PlaylistImportSession::addResult(uint64_t generation, PlaylistImport::Result result) {
    if (generation != generation_) return;
    Item item;
    item.id = Uuid::random();
    // The name is read here and for the target before the result is moved into the item; after the
    // move it could be empty.
    item.name = result.name;
    item.target = initialTarget(result.name);
    item.result = std::move(result);
    items_.push_back(std::move(item));
    emit itemsChanged();
}

void PlaylistImportSession::addError(uint64_t generation, std::string message) {
    if (generation != generation_) return;
    errors_.push_back(std::move(message));
    emit stateChanged();
}

void PlaylistImportSession::finish(uint64_t generation) {
    // A repeated finish changes nothing and sends no second signal.
    if (generation != generation_ || !busy_) return;
    busy_ = false;
    emit stateChanged();
}

// The pointer is good only until items_ next grows or is cleared, so the setters use it at once
// and do not keep it.
PlaylistImportSession::Item* PlaylistImportSession::find(const Uuid& id) {
    for (Item& item : items_)
        if (item.id == id) return &item;
    return nullptr;
}

// No signal is needed for the import button either: canApply looks at neither name, target nor
// showMissing.
void PlaylistImportSession::setName(const Uuid& item, std::string name) {
    if (Item* i = find(item)) i->name = std::move(name);
}

void PlaylistImportSession::setTarget(const Uuid& item, Target target) {
    if (Item* i = find(item)) i->target = target;
}

void PlaylistImportSession::setShowMissing(const Uuid& item, bool shown) {
    if (Item* i = find(item)) i->showMissing = shown;
}

bool PlaylistImportSession::canApply() const {
    if (busy_ || done_) return false;
    for (const Item& item : items_)
        if (!item.result.matched.empty()) return true;
    return false;
}

std::optional<std::string> PlaylistImportSession::apply(PlaylistStore& store, PlayStats& stats) {
    if (!canApply()) return std::nullopt;
    int64_t playlists = 0;
    int64_t favorites = 0;
    for (const Item& item : items_) {
        // An item without matches would otherwise create an empty playlist.
        if (item.result.matched.empty()) continue;
        std::vector<std::string> paths;
        paths.reserve(item.result.matched.size());
        for (const Track& t : item.result.matched) paths.push_back(t.path);
        // The two tests overlap on Target::both, which passes each of them. Two such items with 3
        // and 4 matches give 2 playlists and 7 favourites.
        if (item.target != Target::favorites) {
            store.create(item.name, paths);
            ++playlists;
        }
        if (item.target != Target::playlist) {
            // Repeated paths and paths that were favourites already count too.
            favorites += int64_t(paths.size());
            stats.setFavorite(paths, true);
        }
    }
    // Stored before the signal, so listeners already find canApply false.
    done_ = summary(playlists, favorites);
    emit stateChanged();
    return done_;
}

std::string PlaylistImportSession::summary(int64_t playlists, int64_t favorites) {
    std::vector<std::string> parts;
    if (playlists == 1) parts.push_back(Loc::translate("1 lista creada"));
    if (playlists > 1) parts.push_back(Loc::translate("%@ listas creadas", {std::to_string(playlists)}));
    if (favorites > 0)
        parts.push_back(Loc::plural(favorites, "%@ canción marcada como favorita", "%@ canciones marcadas como favoritas",
                                    {std::to_string(favorites)}));
    if (parts.empty()) return Loc::translate("Nada que importar.");
    std::string out;
    // The separator goes only between parts: summary(2, 0) has one part and gives "2 listas
    // creadas."
    for (const std::string& part : parts) out += (out.empty() ? "" : " · ") + part;
    return out + ".";
}

PlaylistImportSession::Target PlaylistImportSession::initialTarget(const std::string& name) {
    const std::string lowered = Text::lower(name);
    // Matches anywhere in the name: "Mis Favoritas" contains "favorit" once lowered, and "Beloved"
    // contains "loved". This is only the starting choice, which the card's menu can change.
    for (const char* word : {"favorit", "loved", "heart", "me gusta", "liked"})
        if (lowered.find(word) != std::string::npos) return Target::favorites;
    return Target::playlist;
}

}  // namespace quavel
