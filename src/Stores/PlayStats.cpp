/*
 * Holds favorites, play counts and last-played times in memory and saves them to a JSON file. A
 * change updates store_ under lock_ and releases it; plays and favorites are then passed to the
 * sink, the revision rises, listeners are told and the delayed save is armed. The write job reads
 * store_ when it runs, so mirror() drains the writer before swapping in the other computer's data,
 * and stopMirroring() rereads the file to get the local data back.
 */
#include "Stores/PlayStats.h"

#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <stdexcept>

#include "Stores/PathPrefix.h"
#include "Stores/StoreFile.h"
#include "Platform/Clock.h"
#include "Platform/Json.h"
#include "Platform/PathText.h"

namespace quavel {

using nlohmann::json;

json PlayStats::Store::toJson() const {
    // Sorted, so that equal statistics give equal files.
    std::vector<std::string> favs;
    for (const auto& path : favorites) favs.push_back(PathText::toText(path));
    std::sort(favs.begin(), favs.end());
    json out = json::object();
    out["favorites"] = std::move(favs);
    // JSON objects keep their keys sorted by themselves, so only the favorites array needed an
    // explicit sort.
    out["plays"] = json::object();
    for (const auto& [path, count] : plays) out["plays"][PathText::toText(path)] = count;
    out["lastPlayed"] = json::object();
    for (const auto& [path, time] : lastPlayed) out["lastPlayed"][PathText::toText(path)] = time;
    return out;
}

PlayStats::Store PlayStats::Store::fromJson(const json& in) {
    // Returns a reference into the input, and throws when the key is absent or its type differs:
    // "plays": [] is rejected because an object is expected.
    auto member = [&](const char* key, json::value_t type) -> const json& {
        if (!in.is_object() || !in.contains(key) || in.at(key).type() != type)
            throw std::runtime_error(std::string("missing or mistyped \"") + key + "\"");
        return in.at(key);
    };
    // Filled locally and returned whole, so a throw at a late entry leaves the caller without
    // half-read statistics.
    Store store;
    for (const auto& path : member("favorites", json::value_t::array)) {
        if (!path.is_string()) throw std::runtime_error("a favorite that is not a string");
        store.favorites.insert(PathText::fromText(path.get<std::string>()));
    }
    for (const auto& [path, count] : member("plays", json::value_t::object).items()) {
        if (!count.is_number_integer()) throw std::runtime_error("a play count that is not an integer");
        store.plays[PathText::fromText(path)] = count.get<int64_t>();
    }
    for (const auto& [path, time] : member("lastPlayed", json::value_t::object).items()) {
        // Whole numbers pass too: a time written as 5 is read as 5.0. Play counts are stricter and
        // refuse 5.0.
        if (!time.is_number()) throw std::runtime_error("a last-played time that is not a number");
        store.lastPlayed[PathText::fromText(path)] = time.get<double>();
    }
    return store;
}

PlayStats& PlayStats::shared() {
    // Never destroyed: the quit sequence calls flush().
    static auto* stats = new PlayStats(StoreFile::supportPath("stats.json"), Clock::system());
    return *stats;
}

PlayStats::PlayStats(std::string filePath, const Clock& clock, QObject* parent)
    : QObject(parent),
      clock_(clock),
      writer_(std::move(filePath), "Quavel.stats"),
      save_(clock, kSaveDelay, [this] { save(); }, this) {
    save_.setMaxWait(Debounce::kSaveMaxWait);
    store_ = loadFile();
}

PlayStats::~PlayStats() {
    save_.fireNow();
}

PlayStats::Store PlayStats::loadFile() {
    Store loaded;
    StoreFile::load(
        writer_.path(),
        [&](const std::string& bytes) { loaded = Store::fromJson(parseJsonOrThrow(bytes)); },
        &writer_);
    return loaded;
}

int64_t PlayStats::playCount(const std::string& path) const {
    std::lock_guard guard(lock_);
    const auto it = store_.plays.find(path);
    return it == store_.plays.end() ? 0 : it->second;
}

std::optional<double> PlayStats::lastPlayed(const std::string& path) const {
    std::lock_guard guard(lock_);
    const auto it = store_.lastPlayed.find(path);
    if (it == store_.lastPlayed.end()) return std::nullopt;
    return it->second;
}

bool PlayStats::isFavorite(const std::string& path) const {
    std::lock_guard guard(lock_);
    return store_.favorites.count(path) != 0;
}

PlayStats::Store PlayStats::copyStore() const {
    std::lock_guard guard(lock_);
    return store_;
}

bool PlayStats::mirroring() const {
    std::lock_guard guard(lock_);
    return mirroring_;
}

void PlayStats::toggleFavorite(const std::string& path) {
    bool wasThere = false;
    {
        std::lock_guard guard(lock_);
        // erase() reports how many entries it removed, so one lookup both removes a favorite and
        // tells whether it was there.
        wasThere = store_.favorites.erase(path) != 0;
        if (!wasThere) store_.favorites.insert(path);
    }
    // The sink gets the resulting state, not the toggle. It is called after lock_ is released, so
    // it may read these statistics without deadlocking.
    if (remoteSink_) remoteSink_("favorite", json{{"paths", json::array({PathText::toText(path)})}, {"on", !wasThere}});
    changedLocally();
}

void PlayStats::setFavorite(const std::vector<std::string>& paths, bool on) {
    {
        std::lock_guard guard(lock_);
        for (const auto& path : paths) {
            if (on)
                store_.favorites.insert(path);
            else
                store_.favorites.erase(path);
        }
    }
    // Forwarded, published and saved even when paths is empty or each path already had the wanted
    // state.
    if (remoteSink_) {
        json texts = json::array();
        for (const auto& path : paths) texts.push_back(PathText::toText(path));
        remoteSink_("favorite", json{{"paths", std::move(texts)}, {"on", on}});
    }
    changedLocally();
}

void PlayStats::recordPlay(const std::string& path) {
    const double now = clock_.now();
    {
        std::lock_guard guard(lock_);
        // operator[] starts an unknown path at 0, so its first play gives 1.
        ++store_.plays[path];
        store_.lastPlayed[path] = now;
    }
    if (remoteSink_) remoteSink_("play", json{{"path", PathText::toText(path)}});
    changedLocally();
}

void PlayStats::movePrefix(const std::string& from, const std::string& to) {
    const PathPrefix prefix(from, to);
    {
        std::lock_guard guard(lock_);
        Store moved;
        for (const auto& path : store_.favorites) moved.favorites.insert(prefix.apply(path));
        // Two old paths can land on one new path, so counts are added. Moving "/A" to "/B" with 3
        // plays of "/A/x" and 2 of "/B/x" leaves 5 for "/B/x".
        for (const auto& [path, count] : store_.plays) moved.plays[prefix.apply(path)] += count;
        for (const auto& [path, time] : store_.lastPlayed) {
            // On such a collision emplace() keeps the first time and reports it as not fresh; the
            // later of the two times then wins.
            auto [it, fresh] = moved.lastPlayed.emplace(prefix.apply(path), time);
            if (!fresh) it->second = std::max(it->second, time);
        }
        store_ = std::move(moved);
    }
    changedLocally();
}

void PlayStats::mirror(const std::vector<std::string>& favorites,
                       const std::unordered_map<std::string, int64_t>& plays,
                       const std::unordered_map<std::string, double>& lastPlayed) {
    // This computer's last changes go to the file before the store shows the
    // other computer's; the encoder also refuses to write while mirroring.
    save_.fireNow();
    writer_.wait();
    {
        std::lock_guard guard(lock_);
        // The flag and the contents change under one lock, so a write job cannot find mirrored
        // statistics with mirroring_ still false.
        mirroring_ = true;
        store_ = Store{{favorites.begin(), favorites.end()}, plays, lastPlayed};
    }
    publish();
}

void PlayStats::stopMirroring() {
    // Queued writes finish first, so the file is not read while one of them is replacing it.
    writer_.wait();
    Store local = loadFile();
    {
        std::lock_guard guard(lock_);
        mirroring_ = false;
        store_ = std::move(local);
    }
    publish();
}

void PlayStats::changedLocally() {
    publish();
    if (mirroring()) return;
    save_.arm();
}

void PlayStats::publish() {
    // Raised before the signal, so a listener that compares revisions sees the new one. Callers
    // must have released lock_: a directly connected listener may call a reader, and the mutex is
    // not recursive.
    ++revision_;
    if (QThread::currentThread() == thread())
        emit changed();
    else
        QMetaObject::invokeMethod(this, [this] { emit changed(); }, Qt::QueuedConnection);
}

void PlayStats::save() {
    // The copy is made when the job runs, not when it is submitted, so it includes changes made in
    // between. Encoding happens after the lock is released, which keeps readers from waiting for
    // it. The job uses lock_ and store_ through this; both are declared before writer_ and so are
    // destroyed after it.
    writer_.submit([this]() -> std::optional<std::string> {
        Store copy;
        {
            std::lock_guard guard(lock_);
            if (mirroring_) return std::nullopt;  // never the other computer's statistics
            copy = store_;
        }
        return copy.toJson().dump(-1, ' ', false, json::error_handler_t::replace);
    });
}

void PlayStats::flush() {
    startFlush();
    writer_.wait();
}

}  // namespace quavel
