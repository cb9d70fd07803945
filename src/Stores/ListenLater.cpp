/*
 * Keeps an ordered list of album ids in memory, filled from a JSON array at construction. toggle()
 * edits the list, signals the change and hands the writer a copy to save.
 */
#include "Stores/ListenLater.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Stores/StoreFile.h"
#include "Platform/Json.h"

namespace quavel {

ListenLater& ListenLater::shared() {
    // Never destroyed: the quit sequence calls flush().
    static auto* list = new ListenLater(StoreFile::supportPath("listen-later.json"));
    return *list;
}

ListenLater::ListenLater(std::string filePath, QObject* parent)
    : QObject(parent), writer_(std::move(filePath), "Quavel.later") {
    StoreFile::load(
        writer_.path(),
        [this](const std::string& bytes) {
            const auto json = parseJsonOrThrow(bytes);
            if (!json.is_array()) throw std::runtime_error("not a JSON array");
            // A non-string element makes get() throw before the assignment, so keys_ is never left
            // half filled.
            keys_ = json.get<std::vector<std::string>>();
        },
        &writer_);
}

bool ListenLater::contains(const std::string& albumId) const {
    return std::find(keys_.begin(), keys_.end(), albumId) != keys_.end();
}

void ListenLater::toggle(const std::string& albumId) {
    const auto it = std::find(keys_.begin(), keys_.end(), albumId);
    if (it != keys_.end())
        keys_.erase(it);
    else
        keys_.insert(keys_.begin(), albumId);
    emit keysChanged();
    // The lambda owns its copy of keys_, so later toggles cannot alter what this save writes.
    writer_.submit([snapshot = keys_]() -> std::optional<std::string> {
        // Replace mode writes U+FFFD for invalid UTF-8, where dump() would otherwise throw.
        return nlohmann::json(snapshot).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    });
}

}  // namespace quavel
