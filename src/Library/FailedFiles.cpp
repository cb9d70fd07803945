#include "Library/FailedFiles.h"

#include "Platform/AtomicFile.h"
#include "Platform/Json.h"
#include "Platform/PathText.h"

namespace quavel {

std::string FailedFiles::besideDatabase(const std::string& databasePath) {
    const size_t slash = databasePath.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : databasePath.substr(0, slash);
    return folder + "/failed-files.json";
}

FailedFiles::FailedFiles(std::string path) : path_(std::move(path)) {
    const auto bytes = AtomicFile::read(path_);
    const auto json = bytes ? parseJson(*bytes) : std::nullopt;
    if (!json || !json->is_object()) return;
    // {"<path as text>": [size, mtime], …}; an entry of another shape is dropped.
    for (const auto& [key, value] : json->items()) {
        if (!value.is_array() || value.size() != 2 || !value[0].is_number_integer() || !value[1].is_number())
            continue;
        files_[PathText::fromText(key)] = {value[1].get<double>(), value[0].get<int64_t>()};
    }
}

bool FailedFiles::unchanged(const std::string& path, double mtime, int64_t size) const {
    const auto it = files_.find(path);
    return it != files_.end() && it->second.mtime == mtime && it->second.size == size;
}

void FailedFiles::record(const std::string& path, double mtime, int64_t size) {
    if (unchanged(path, mtime, size)) return;
    files_[path] = {mtime, size};
    changed_ = true;
}

void FailedFiles::forget(const std::string& path) { changed_ |= files_.erase(path) > 0; }

void FailedFiles::retain(const std::function<bool(const std::string& path)>& keep) {
    std::erase_if(files_, [&](const auto& entry) {
        if (keep(entry.first)) return false;
        changed_ = true;
        return true;
    });
}

bool FailedFiles::save() {
    if (!changed_) return true;
    Json json = Json::object();
    for (const auto& [path, stamp] : files_) json[PathText::toText(path)] = Json::array({stamp.size, stamp.mtime});
    const bool ok = AtomicFile::write(path_, json.dump(), -1, nullptr, AtomicFile::Durability::atomicOnly);
    if (ok) changed_ = false;
    return ok;
}

}  // namespace quavel
