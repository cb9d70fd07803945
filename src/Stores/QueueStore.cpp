/*
 * Splits the remembered queue in two: the track lists and the shuffle flag go to a JSON file, the
 * current entry and position to settings. A scheduled save holds only a pointer to its source;
 * when the debounce fires, startSave() copies the queue on the calling thread and leaves encoding
 * and writing to the writer's queue. load() joins both halves into one snapshot again. While
 * remembering is off, a full save erases both halves instead.
 */
#include "Stores/QueueStore.h"

#include <cstdio>
#include <limits>
#include <stdexcept>

#include "Stores/StoreFile.h"
#include "Platform/AtomicFile.h"
#include "Platform/Clock.h"
#include "Platform/Json.h"
#include "Platform/Settings.h"
#include "Stores/StoreKeys.h"

namespace quavel {

namespace {

OrderedJson trackArray(const std::vector<Track>& tracks) {
    OrderedJson out = OrderedJson::array();
    for (const Track& t : tracks) out.push_back(trackToJson(t));
    return out;
}

// The key serves only the error text. An item that trackFromJson() rejects by throwing ends the
// whole list, so a queue is never restored with gaps that would shift its index.
std::vector<Track> trackList(const Json& value, const char* key) {
    if (!value.is_array()) throw std::runtime_error(std::string("\"") + key + "\" is not an array");
    std::vector<Track> out;
    out.reserve(value.size());
    for (const Json& item : value) out.push_back(trackFromJson(item));
    return out;
}

}  // namespace

QueueStore& QueueStore::shared() {
    // Never destroyed: the quit sequence saves with saveNow().
    static auto* store = new QueueStore(StoreFile::supportPath("queue.json"), Settings::shared(), Clock::system());
    return *store;
}

// The debounce callback captures this and uses writer_. Since debounce_ is declared after writer_,
// it is destroyed first, and the callback cannot outlive the writer.
QueueStore::QueueStore(std::string filePath, Settings& settings, const Clock& clock)
    : settings_(settings),
      writer_(std::move(filePath), "Quavel.queueStore"),
      debounce_(clock, kSaveDelay, [this] {
          // The debounced save does not wait for the disk: a long queue takes
          // the writer a while to encode, and the main thread goes on meanwhile.
          if (pendingSource_) startSave(*pendingSource_);
      }) {
    debounce_.setMaxWait(Debounce::kSaveMaxWait);
}

QueueStore::~QueueStore() {
    // Runs while writer_ still exists; the writer's own destructor then finishes what this hands
    // over. The pending source must still be alive here, which is why a source that goes away
    // calls forget() first.
    debounce_.fireNow();
}

bool QueueStore::enabled() const {
    return StoreKeys::rememberQueue.read(settings_);
}

void QueueStore::saveQueueSoon(const QueueSnapshotSource& source) {
    pendingSource_ = &source;
    debounce_.arm();
}

void QueueStore::forget(const QueueSnapshotSource& source) {
    // Only the source that is scheduled may cancel: if A was replaced by B, forgetting A leaves
    // B's save in place.
    if (pendingSource_ != &source) return;
    debounce_.cancel();
    pendingSource_ = nullptr;
}

void QueueStore::saveNow(const QueueSnapshotSource& source) {
    startSave(source);
    awaitSaved();
}

void QueueStore::awaitSaved() { writer_.wait(); }

void QueueStore::startSave(const QueueSnapshotSource& source) {
    // This save covers the scheduled one, so the timer and the pointer are dropped together;
    // neither may stay behind without the other.
    debounce_.cancel();
    pendingSource_ = nullptr;
    if (!enabled()) {
        clear();
        return;
    }
    // Copied here, before the hand-over, so the writer's thread never touches the source, which
    // may change or go away meanwhile.
    QueueSnapshot snapshot = source.queueSnapshot();
    savePosition(source);
    // std::function needs a callable that can be copied; through the shared pointer, copies of the
    // lambda share one snapshot instead of duplicating the track lists.
    auto shared = std::make_shared<QueueSnapshot>(std::move(snapshot));
    writer_.submit([shared]() -> std::optional<std::string> { return encode(*shared); });
}

void QueueStore::savePosition(const QueueSnapshotSource& source) {
    if (!enabled()) return;
    const auto [index, position] = source.queuePoint();
    // With no current entry the key is removed rather than left alone, or load() would bring back
    // the index of an earlier save.
    if (index)
        StoreKeys::queueIndex.write(settings_, *index);
    else
        StoreKeys::queueIndex.remove(settings_);
    StoreKeys::queuePosition.write(settings_, position);
}

std::optional<QueueSnapshot> QueueStore::load() {
    std::optional<QueueSnapshot> loaded;
    // loaded is assigned only after decode() has returned, so a file that throws halfway leaves it
    // empty.
    StoreFile::load(
        writer_.path(), [&](const std::string& bytes) { loaded = decode(bytes); }, &writer_);
    if (!loaded) return std::nullopt;
    // Only a stored integer is an index (a fraction is not).
    if (auto raw = StoreKeys::queueIndex.stored(settings_); raw && raw->is_number_integer()) {
        const int64_t index = raw->get<int64_t>();
        // Checked before narrowing to int: a stored 3000000000 is ignored and the index stays
        // empty, instead of turning into some other entry.
        if (index >= std::numeric_limits<int>::min() && index <= std::numeric_limits<int>::max())
            loaded->index = int(index);
    }
    loaded->position = StoreKeys::queuePosition.read(settings_);
    return loaded;
}

void QueueStore::clear() {
    // A write still under way would bring the file back after the removal.
    writer_.wait();
    std::remove(writer_.path().c_str());
    StoreKeys::queueIndex.remove(settings_);
    StoreKeys::queuePosition.remove(settings_);
}

// The index and position are left out on purpose of the split: savePosition() can then update them
// without touching this file.
std::string QueueStore::encode(const QueueSnapshot& snapshot) {
    OrderedJson file = OrderedJson::object();
    file["version"] = 1;
    file["tracks"] = trackArray(snapshot.tracks);
    file["shuffle"] = snapshot.shuffle;
    // The key is written only when there is an order to keep, so decode() can tell none (no key)
    // from an empty list ([]).
    if (snapshot.unshuffled) file["unshuffled"] = trackArray(*snapshot.unshuffled);
    return file.dump();
}

QueueSnapshot QueueStore::decode(const std::string& bytes) {
    const Json file = parseJsonOrThrow(bytes);
    if (!file.is_object()) throw std::runtime_error("not an object");
    if (!file.contains("version") || !file["version"].is_number_integer())
        throw std::runtime_error("missing \"version\"");
    if (!file.contains("tracks")) throw std::runtime_error("missing \"tracks\"");
    if (!file.contains("shuffle") || !file["shuffle"].is_boolean()) throw std::runtime_error("missing \"shuffle\"");
    QueueSnapshot snapshot;
    snapshot.tracks = trackList(file["tracks"], "tracks");
    snapshot.shuffle = file["shuffle"].get<bool>();
    if (file.contains("unshuffled")) snapshot.unshuffled = trackList(file["unshuffled"], "unshuffled");
    return snapshot;
}

}  // namespace quavel
