/*
 * Holds note texts in a map and saves them as one JSON object. A change updates the map, emits
 * notesChanged and arms a delayed save, which submits a copy of the map to the writer. flush()
 * fires that delay before it waits, or the last change would still be unsubmitted.
 */
#include "Stores/NotesStore.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Stores/StoreFile.h"
#include "Platform/Trim.h"
#include "Platform/Clock.h"
#include "Platform/Json.h"

namespace quavel {

NotesStore& NotesStore::shared() {
    // Never destroyed: the quit sequence calls flush().
    static auto* store = new NotesStore(StoreFile::supportPath("notes.json"), Clock::system());
    return *store;
}

NotesStore::NotesStore(std::string filePath, const Clock& clock, QObject* parent)
    : QObject(parent),
      writer_(std::move(filePath), "Quavel.notes"),
      save_(clock, kSaveDelay, [this] { save(); }, this) {
    save_.setMaxWait(Debounce::kSaveMaxWait);
    StoreFile::load(
        writer_.path(),
        [this](const std::string& bytes) {
            // Only an object of strings is a notes file; anything else is rejected whole.
            const auto json = parseJsonOrThrow(bytes);
            if (!json.is_object()) throw std::runtime_error("not a JSON object");
            // A value that is not a string makes get() throw before the assignment, so notes_
            // stays empty.
            notes_ = json.get<std::map<std::string, std::string>>();
        },
        &writer_);
}

NotesStore::~NotesStore() {
    save_.fireNow();
}

std::string NotesStore::note(const std::string& key) const {
    const auto it = notes_.find(key);
    return it == notes_.end() ? std::string() : it->second;
}

void NotesStore::set(const std::string& key, const std::string& text) {
    // Only the test uses the trimmed text: " \n" removes the key, while " a " is stored with its
    // spaces.
    if (Trim::whitespaceAndNewlines(text).empty())
        notes_.erase(key);
    else
        notes_[key] = text;
    emit notesChanged();
    save_.arm();
}

void NotesStore::save() {
    writer_.submit([snapshot = notes_]() -> std::optional<std::string> {
        // Invalid UTF-8 is replaced with U+FFFD; the default handler would throw.
        return nlohmann::json(snapshot).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    });
}

void NotesStore::flush() {
    save_.fireNow();
    writer_.wait();
}

}  // namespace quavel
