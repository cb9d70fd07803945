#pragma once
// One folder of JSON cache files for the lyrics and information services:
// a file per key, named by the FNV-1a hash of the lower-cased key, written
// compactly and atomically. Nothing is reported: a file that cannot be read
// counts as absent and a write that fails is forgotten. Thread-safe.

#include <optional>
#include <string>
#include <string_view>

#include "Platform/Json.h"

namespace quavel {

class Clock;

class InfoCache {
public:
    InfoCache(std::string dir, const Clock& clock) : dir_(std::move(dir)), clock_(clock) {}

    const std::string& dir() const { return dir_; }
    const Clock& clock() const { return clock_; }

    // The file of a key: dir/<fnv1a64 hex of the lower-cased key>.json.
    std::string path(const std::string& key) const;
    // The file's JSON, nullopt when it is missing or does not parse.
    std::optional<Json> read(const std::string& key) const;
    // Creates the folder when needed and replaces the key's file.
    void write(const std::string& key, const OrderedJson& entry) const;

    // "2026-12-10T20:00:00Z" (UTC, whole seconds, truncated).
    static std::string isoDate(double secondsSince1970);
    // The same form read back; nullopt for anything else.
    static std::optional<double> parseIsoDate(std::string_view text);

private:
    const std::string dir_;
    const Clock& clock_;
};

}  // namespace quavel
