#pragma once
// The audio-named files the scanner could not make a track of, by path with
// the size and modification time they had then, so that a rescan does not
// read them again until they change. A cache in its own file beside the
// library database ("failed-files.json"): losing it costs one more read of
// each such file, so a file that cannot be read is simply started over.
// Used by one thread at a time.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace quavel {

class FailedFiles {
public:
    // The cache file beside the database file at databasePath.
    static std::string besideDatabase(const std::string& databasePath);

    // Loads path; missing or unreadable, the list starts empty.
    explicit FailedFiles(std::string path);

    // True when path failed before and still has that size and modification time.
    bool unchanged(const std::string& path, double mtime, int64_t size) const;
    void record(const std::string& path, double mtime, int64_t size);
    void forget(const std::string& path);
    // Keeps only the entries keep() accepts (files gone, folders removed).
    void retain(const std::function<bool(const std::string& path)>& keep);
    size_t size() const { return files_.size(); }

    // Writes the list when it changed since it was loaded or saved.
    bool save();

private:
    struct Stamp {
        double mtime = 0;
        int64_t size = 0;
    };
    std::string path_;
    std::unordered_map<std::string, Stamp> files_;
    bool changed_ = false;
};

}  // namespace quavel
