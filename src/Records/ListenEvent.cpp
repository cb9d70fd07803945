/*
 * Converts listening events to and from JSON and gives them equality with a matching hash. Writers
 * pass the path through PathText::toText and the reader through fromText, so the two directions
 * must change together.
 */
#include "Records/ListenEvent.h"

#include "Records/CanonicalText.h"
#include "Records/RecordJson.h"
#include "Platform/PathText.h"

namespace quavel {

bool ListenEvent::operator==(const ListenEvent& o) const {
    return start == o.start && seconds == o.seconds && canonical::equal(path, o.path);
}

size_t ListenEvent::hash() const {
    size_t h = canonical::hash(path);
    // 0.0 and -0.0 compare equal, so both are hashed as 0.0 to agree with operator==.
    canonical::combine(h, std::hash<double>{}(start == 0 ? 0.0 : start));
    canonical::combine(h, std::hash<double>{}(seconds == 0 ? 0.0 : seconds));
    return h;
}

nlohmann::ordered_json listenEventToJson(const ListenEvent& e) {
    // ordered_json keeps insertion order, so the order of these assignments is the order of the
    // keys written.
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["path"] = PathText::toText(e.path);
    j["start"] = e.start;
    j["seconds"] = e.seconds;
    return j;
}

ListenEvent listenEventFromJson(const nlohmann::json& json) {
    RecordJson::object(json, "listening event");
    return {PathText::fromText(RecordJson::stringAt(json, "path")), RecordJson::numberAt(json, "start"),
            RecordJson::numberAt(json, "seconds")};
}

void to_json(nlohmann::json& json, const ListenEvent& event) {
    // Plain json sorts its keys by name, which gives path, seconds, start here.
    json = {{"path", PathText::toText(event.path)}, {"start", event.start}, {"seconds", event.seconds}};
}

// Decoding finishes before the assignment, so a throw leaves `event` as it was.
void from_json(const nlohmann::json& json, ListenEvent& event) { event = listenEventFromJson(json); }

}  // namespace quavel
