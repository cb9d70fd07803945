// The stored JSON form of the DSP settings.
#include "Records/DSPSettings.h"
#include "Records/RecordJson.h"

#include <cmath>

namespace quavel {

using nlohmann::json;
using namespace RecordJson;

namespace {

// For fields whose type brings its own JSON conversion, such as Uuid and the enums; plain booleans
// and numbers go through the typed helpers instead.
template <class T>
T decodeAt(const json& obj, const char* key) {
    return required(obj, key).get<T>();
}

}  // namespace

void to_json(json& j, const EQBand& v) {
    j = json{{"id", v.id},           {"enabled", v.enabled}, {"type", v.type},
             {"frequency", v.frequency}, {"gainDB", v.gainDB}, {"q", v.q}};
}

// Fills a local band and moves it into v only at the end, so a field that throws leaves the
// caller's value untouched. The other readers below work the same way.
void from_json(const json& j, EQBand& v) {
    object(j, "band");
    EQBand out;
    out.id = decodeAt<Uuid>(j, "id");
    out.enabled = booleanAt(j, "enabled");
    out.type = decodeAt<EQFilterType>(j, "type");
    out.frequency = numberAt(j, "frequency");
    out.gainDB = numberAt(j, "gainDB");
    out.q = numberAt(j, "q");
    v = std::move(out);
}

void to_json(json& j, const DSPModule& v) {
    // Writes every non-optional field whatever the kind, because from_json requires them all: a
    // mono module stored without its crossfeedHz could not be read back.
    j = json{{"id", v.id},
             {"kind", v.kind},
             {"enabled", v.enabled},
             {"gainDB", v.gainDB},
             {"autoHeadroom", v.autoHeadroom},
             {"bands", v.bands},
             {"balance", v.balance},
             {"crossfeedHz", v.crossfeedHz},
             {"crossfeedDB", v.crossfeedDB},
             {"invertLeft", v.invertLeft},
             {"invertRight", v.invertRight}};
    // Adds the key only when there is a value, so an absent option leaves no null in the stored
    // object.
    if (v.irFile) j["irFile"] = *v.irFile;
    if (v.irName) j["irName"] = *v.irName;
    if (v.irTrimDB) j["irTrimDB"] = *v.irTrimDB;
}

void from_json(const json& j, DSPModule& v) {
    object(j, "module");
    DSPModule out;
    out.id = decodeAt<Uuid>(j, "id");
    out.kind = decodeAt<DSPKind>(j, "kind");
    out.enabled = booleanAt(j, "enabled");
    out.gainDB = numberAt(j, "gainDB");
    out.autoHeadroom = booleanAt(j, "autoHeadroom");
    out.bands.clear();
    // Keeps the stored order, which is the order of processing. A single bad band throws out of
    // the whole module, and so out of the chain that holds it.
    for (const json& band : arrayAt(j, "bands")) out.bands.push_back(band.get<EQBand>());
    out.balance = numberAt(j, "balance");
    out.crossfeedHz = numberAt(j, "crossfeedHz");
    out.crossfeedDB = numberAt(j, "crossfeedDB");
    out.invertLeft = booleanAt(j, "invertLeft");
    out.invertRight = booleanAt(j, "invertRight");
    // Missing and null both leave the field empty, but a value of the wrong type still throws.
    if (const json* f = optional(j, "irFile")) out.irFile = string(*f, "irFile");
    if (const json* n = optional(j, "irName")) out.irName = string(*n, "irName");
    if (const json* t = optional(j, "irTrimDB")) out.irTrimDB = number(*t, "irTrimDB");
    v = std::move(out);
}

void to_json(json& j, const TowerTone& v) {
    j = json{{"eqOn", v.eqOn},         {"left", v.left},         {"right", v.right},
             {"bass", v.bass},         {"treble", v.treble},     {"balance", v.balance},
             {"loudness", v.loudness}, {"direct", v.direct}};
}

namespace {
// Reads an array of numbers; one element that is not a number fails the whole array. The key is
// passed on with each element too.
std::vector<double> numbersAt(const json& obj, const char* key) {
    std::vector<double> out;
    for (const json& n : arrayAt(obj, key)) out.push_back(number(n, key));
    return out;
}
}  // namespace

void from_json(const json& j, TowerTone& v) {
    object(j, "tower");
    TowerTone out;
    out.eqOn = booleanAt(j, "eqOn");
    out.left = numbersAt(j, "left");  // any length: the tone section reads at most ten
    out.right = numbersAt(j, "right");
    out.bass = numberAt(j, "bass");
    out.treble = numberAt(j, "treble");
    out.balance = numberAt(j, "balance");
    out.loudness = booleanAt(j, "loudness");
    out.direct = booleanAt(j, "direct");
    v = std::move(out);
}

void to_json(json& j, const DSPChain& v) {
    j = json{{"modules", v.modules}, {"enabled", v.enabled}};
    if (v.tower) j["tower"] = *v.tower;
}

void from_json(const json& j, DSPChain& v) {
    object(j, "chain");
    DSPChain out;
    // An unknown kind in one module throws from here and rejects the device's whole chain, so a
    // chain is never loaded with some modules silently dropped.
    for (const json& m : arrayAt(j, "modules")) out.modules.push_back(m.get<DSPModule>());
    out.enabled = booleanAt(j, "enabled");
    if (const json* t = optional(j, "tower")) out.tower = t->get<TowerTone>();
    v = std::move(out);
}

StoredDSPChains StoredDSPChains::decode(const json& stored) {
    StoredDSPChains out;
    if (!stored.is_object()) return out;
    for (const auto& [uid, entry] : stored.items()) {
        // The try covers one entry only, so a failure moves just that device to the raw map: of
        // three devices with one unreadable, two land in chains and one in undecodable. No uid
        // ends up in both.
        try {
            out.chains.emplace(uid, entry.get<DSPChain>());
        } catch (const std::exception&) {
            out.undecodable.emplace(uid, entry);
        }
    }
    return out;
}

namespace {
// nlohmann writes NaN and infinities as null, which would make the chain
// unreadable at the next start.
bool allFinite(const json& j) {
    if (j.is_number_float()) return std::isfinite(j.get<double>());
    if (j.is_structured())
        for (const json& child : j)
            if (!allFinite(child)) return false;
    return true;
}
}  // namespace

std::optional<json> StoredDSPChains::encode() const {
    // Starts as an explicit object, so that having no devices stores {} and not null, which
    // decode() would not take as an object.
    json j = json::object();
    // Raw entries go in first so that a decoded chain for the same uid overwrites them.
    for (const auto& [uid, raw] : undecodable) j[uid] = raw;
    for (const auto& [uid, chain] : chains) {
        json encoded = chain;
        // One non-finite number abandons the whole result, the other devices' chains included;
        // nothing partial is returned.
        if (!allFinite(encoded)) return std::nullopt;
        j[uid] = std::move(encoded);
    }
    return j;
}

void StoredDSPChains::set(const std::string& uid, DSPChain chain) {
    // Keeps a uid in one map at most, as decode() leaves it. Without this the outdated raw entry
    // would linger and come back in encode() if the chain were later removed.
    undecodable.erase(uid);
    chains[uid] = std::move(chain);
}

// Looks up without inserting, so asking about a device never adds it to what encode() stores. The
// result is a copy; edits to it count only once passed to set().
DSPChain StoredDSPChains::chainFor(const std::string& uid) const {
    auto it = chains.find(uid);
    return it != chains.end() ? it->second : DSPChain::defaultChain();
}

}  // namespace quavel
