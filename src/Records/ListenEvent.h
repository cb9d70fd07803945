#pragma once
// One continuous stretch of listening to one file (at least 10 s), as the
// listening log keeps it: one compact JSON object per line.

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "Records/RecordJson.h"

namespace quavel {

struct ListenEvent {
    std::string path;    // Track::path
    double start = 0;    // seconds since 1970 (UTC)
    double seconds = 0;  // whole seconds listened

    // All three fields; paths compare under canonical equivalence.
    bool operator==(const ListenEvent& other) const;
    size_t hash() const;
};

// {"path":…,"start":…,"seconds":…} in that order.
nlohmann::ordered_json listenEventToJson(const ListenEvent& event);
// All three keys required with their types; other keys ignored. Throws RecordDecodeError.
ListenEvent listenEventFromJson(const nlohmann::json& json);

void to_json(nlohmann::json& json, const ListenEvent& event);
void from_json(const nlohmann::json& json, ListenEvent& event);

}  // namespace quavel

template <>
struct std::hash<quavel::ListenEvent> {
    size_t operator()(const quavel::ListenEvent& event) const { return event.hash(); }
};
