/*
 * Keeps the playlists in lists_ and submits them for writing after each edit. frozen_ runs
 * parallel to it with immutable copies: an edit clears the slots it made stale, and save() has
 * snapshot() refill the empty ones for the write job. Code that changes an existing playlist must
 * therefore clear its slot before save(), or the old contents are written. While mirroring, save()
 * passes the lists to the sink and leaves the file alone.
 */
#include "Stores/PlaylistStore.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Records/Loc.h"
#include "Stores/PathPrefix.h"
#include "Stores/PlaylistM3U.h"
#include "Stores/StoreFile.h"
#include "Platform/Trim.h"
#include "Platform/Clock.h"
#include "Platform/Text.h"
#include "Platform/Json.h"

namespace quavel {

PlaylistStore& PlaylistStore::shared() {
    // Never destroyed: the quit sequence calls flush().
    static auto* store = new PlaylistStore(StoreFile::supportPath("playlists.json"), Clock::system());
    return *store;
}

PlaylistStore::PlaylistStore(std::string filePath, const Clock& clock, QObject* parent)
    : QObject(parent), clock_(clock), writer_(std::move(filePath), "Quavel.playlists") {
    loadFile();
}

PlaylistStore::~PlaylistStore() = default;

void PlaylistStore::loadFile() {
    std::vector<Playlist> loaded;
    StoreFile::load(
        writer_.path(),
        [&](const std::string& bytes) {
            const auto json = parseJsonOrThrow(bytes);
            if (!json.is_array()) throw std::runtime_error("not a JSON array");
            std::vector<Playlist> all;  // one bad element rejects the whole file
            all.reserve(json.size());
            for (const auto& element : json) all.push_back(playlistFromJson(element));
            loaded = std::move(all);
        },
        &writer_);
    lists_ = std::move(loaded);
    // The copies belong to the previous lists, so none may be matched to the new ones by index.
    frozen_.clear();
}

// The pointer leads into lists_ and is valid only until that vector grows, shrinks or is replaced.
Playlist* PlaylistStore::find(const Uuid& id) {
    const auto it = std::find_if(lists_.begin(), lists_.end(), [&](const Playlist& p) { return p.id == id; });
    return it == lists_.end() ? nullptr : &*it;
}

const Playlist* PlaylistStore::find(const Uuid& id) const {
    return const_cast<PlaylistStore*>(this)->find(id);
}

void PlaylistStore::stamp(Playlist& playlist) {
    playlist.modified = playlistDate(clock_.now());
    // The index is the distance from the start of lists_, so the argument must be an element of
    // it, not a copy. frozen_ may be shorter than lists_; a slot it lacks already counts as
    // changed.
    const auto index = size_t(&playlist - lists_.data());
    if (index < frozen_.size()) frozen_[index] = nullptr;
}

std::optional<Playlist> PlaylistStore::list(const Uuid& id) const {
    if (const auto* p = find(id)) return *p;
    return std::nullopt;
}

PlaylistStore::Resolved PlaylistStore::tracks(const Uuid& id, const TrackLookup& library) const {
    Resolved out;
    const auto* p = find(id);
    if (!p) return out;
    for (const auto& path : p->paths) {
        // With an empty lookup function each entry counts as missing.
        if (auto track = library ? library(path) : std::nullopt)
            out.tracks.push_back(std::move(*track));
        else
            ++out.missing;
    }
    return out;
}

void PlaylistStore::add(const std::vector<Track>& tracks, const Uuid& id) {
    auto* p = find(id);
    if (!p) return;
    for (const auto& track : tracks) p->paths.push_back(track.path);
    stamp(*p);
    save();
}

Playlist PlaylistStore::create(const std::string& name, std::vector<std::string> paths) {
    auto playlist = Playlist::make(uniqueName(name), std::move(paths), clock_.now());
    // Needs no stamp: the new last element has no slot in frozen_ yet, and snapshot() adds it as
    // null.
    lists_.push_back(playlist);
    save();
    return playlist;
}

std::string PlaylistStore::uniqueName(const std::string& name) const {
    const auto trimmed = Trim::spaces(name);
    const std::string base = trimmed.empty() ? Loc::translate("Lista nueva") : std::string(trimmed);
    auto taken = [&](const std::string& candidate) {
        return std::any_of(lists_.begin(), lists_.end(),
                           [&](const Playlist& p) { return Text::canonicallyEqual(p.name, candidate); });
    };
    if (!taken(base)) return base;
    // Takes the lowest free number from 2 up: with "Rock" and "Rock 3" present, "Rock" becomes
    // "Rock 2".
    for (size_t n = 2;; ++n) {
        std::string candidate = base + " " + std::to_string(n);
        if (!taken(candidate)) return candidate;
    }
}

void PlaylistStore::rename(const Uuid& id, const std::string& name) {
    const auto trimmed = Trim::spaces(name);
    auto* p = find(id);
    // Unlike create(), this does not pass the name through uniqueName(), so two playlists can end
    // up with the same name.
    if (trimmed.empty() || !p) return;
    p->name = std::string(trimmed);
    stamp(*p);
    save();
}

void PlaylistStore::deleteList(const Uuid& id) {
    // Brought to the length of lists_ so that both vectors can be compacted with the same indexes.
    // Unchanged playlists keep their frozen copies and are not copied again by the save.
    frozen_.resize(lists_.size());
    size_t kept = 0;
    for (size_t i = 0; i < lists_.size(); ++i) {
        if (lists_[i].id == id) continue;
        // Until the first match kept equals i, and moving an element onto itself could empty it.
        if (kept != i) {
            lists_[kept] = std::move(lists_[i]);
            frozen_[kept] = std::move(frozen_[i]);
        }
        ++kept;
    }
    lists_.resize(kept);
    frozen_.resize(kept);
    save();
}

void PlaylistStore::remove(const std::set<int64_t>& positions, const Uuid& id) {
    auto* p = find(id);
    if (!p) return;
    std::vector<std::string> kept;
    kept.reserve(p->paths.size());
    // Strings can be moved out of the old vector because it is replaced as a whole below.
    for (size_t i = 0; i < p->paths.size(); ++i)
        if (!positions.count(int64_t(i))) kept.push_back(std::move(p->paths[i]));
    p->paths = std::move(kept);
    stamp(*p);
    save();
}

void PlaylistStore::move(const std::set<int64_t>& offsets, int64_t destination, const Uuid& id) {
    auto* p = find(id);
    if (!p) return;
    const auto count = int64_t(p->paths.size());
    // Positions from outside (the control API) may be stale or wrong.
    if (destination < 0 || destination > count) return;
    // The set is sorted, so checking its first and last element covers the others.
    if (!offsets.empty() && (*offsets.begin() < 0 || *offsets.rbegin() >= count)) return;

    std::vector<std::string> moving, staying;
    // destination counts the entries before the move, so it drops by one for each moved entry in
    // front of it. For A B C D with offsets 0 and 2 and destination 3, it falls to 1; B D stay,
    // and the result is B A C D.
    int64_t insertAt = destination;
    for (int64_t i = 0; i < count; ++i) {
        if (offsets.count(i)) {
            moving.push_back(std::move(p->paths[size_t(i)]));
            if (i < destination) --insertAt;
        } else {
            staying.push_back(std::move(p->paths[size_t(i)]));
        }
    }
    staying.insert(staying.begin() + insertAt, std::make_move_iterator(moving.begin()),
                   std::make_move_iterator(moving.end()));
    p->paths = std::move(staying);
    stamp(*p);
    save();
}

void PlaylistStore::movePrefix(const std::string& from, const std::string& to) {
    if (lists_.empty()) return;
    const PathPrefix prefix(from, to);
    bool changed = false;
    std::string moved;
    for (auto& playlist : lists_) {
        for (auto& path : playlist.paths) {
            // When both folders are the same, rewrite() succeeds with an identical path; the
            // comparison avoids a pointless save.
            if (prefix.rewrite(path, moved) && moved != path) {
                path = moved;
                changed = true;
            }
        }
    }
    if (!changed) return;
    // Used in place of stamp(), which would also change the modification dates.
    frozen_.clear();
    save();
}

std::string PlaylistStore::m3u(const Uuid& id, const TrackLookup& library) const {
    const auto* p = find(id);
    return p ? m3uText(*p, library) : std::string();
}

// Neither counts a revision nor writes; the save() that follows does, and emits listsChanged a
// second time.
void PlaylistStore::setLists(std::vector<Playlist> lists) {
    lists_ = std::move(lists);
    frozen_.clear();
    emit listsChanged();
}

PlaylistStore::Snapshot PlaylistStore::snapshot() {
    frozen_.resize(lists_.size());
    for (size_t i = 0; i < lists_.size(); ++i)
        if (!frozen_[i]) frozen_[i] = std::make_shared<const Playlist>(lists_[i]);
    return frozen_;
}

void PlaylistStore::save() {
    ++revision_;
    emit listsChanged();
    if (mirroring_) {
        if (remoteSink_) remoteSink_(lists_);
        return;
    }
    // The capture calls the member function here, on the calling thread; inside the body the name
    // means the captured copies. The job therefore never touches lists_, which may change while it
    // waits.
    writer_.submit([snapshot = snapshot()]() -> std::optional<std::string> {
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (const auto& playlist : snapshot) array.push_back(playlistToJson(*playlist));
        return array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    });
}

void PlaylistStore::mirror(std::vector<Playlist> lists) {
    // Set even when the lists turn out equal, so that later saves go to the sink. Writes already
    // queued hold their own copies and still store this computer's playlists.
    mirroring_ = true;
    if (lists == lists_) return;
    lists_ = std::move(lists);
    frozen_.clear();
    ++revision_;
    emit listsChanged();
}

void PlaylistStore::stopMirroring() {
    remoteSink_ = nullptr;
    mirroring_ = false;
    // The last local save must have reached the file before it is reloaded, or those edits would
    // be missing from lists_.
    writer_.wait();
    loadFile();
    ++revision_;
    emit listsChanged();
}

}  // namespace quavel
