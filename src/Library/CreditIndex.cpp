/*
 * Keeps people and their roles per album, filled by record and saved through a delayed snapshot
 * write. A crawl runs as a chain: pass picks the first unscanned album and asks for its credits,
 * answered stores the outcome and posts the next pass, and stopCrawl ends the chain. At most one
 * lookup is under way, and the set of scanned ids is what moves the crawl forward. Callbacks hold
 * a QPointer, so an answer that arrives after the index is gone does nothing.
 */
#include "Library/CreditIndex.h"

#include <algorithm>
#include <stdexcept>

#include <QPointer>
#include <nlohmann/json.hpp>

#include "Info/MusicInfoService.h"
#include "Stores/StoreFile.h"
#include "Platform/Clock.h"
#include "Platform/MainLoop.h"
#include "Platform/Settings.h"
#include "Platform/Text.h"
#include "Platform/Json.h"
#include "Info/InfoKeys.h"

namespace quavel {

namespace {

using nlohmann::json;

// Throwing, here and in the helpers below, abandons the whole load instead of accepting half a
// file.
const json& member(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) throw std::runtime_error(std::string("missing ") + key);
    return *it;
}

std::vector<std::string> strings(const json& array) {
    if (!array.is_array()) throw std::runtime_error("not an array");
    std::vector<std::string> out;
    for (const auto& item : array) out.push_back(item.get<std::string>());  // throws on other types
    return out;
}

CreditIndex::Entry entryFromJson(const json& object) {
    if (!object.is_object()) throw std::runtime_error("entry is not an object");
    CreditIndex::Entry entry;
    entry.name = member(object, "name").get<std::string>();
    // An absent or null identifier leaves the field empty; any other type than a string throws.
    if (const auto it = object.find("mbid"); it != object.end() && !it->is_null()) entry.mbid = it->get<std::string>();
    const json& roles = member(object, "roles");
    if (!roles.is_object()) throw std::runtime_error("roles is not an object");
    for (const auto& [album, labels] : roles.items()) entry.roles[album] = strings(labels);
    return entry;
}

json entryToJson(const CreditIndex::Entry& entry) {
    json object = {{"name", entry.name}};
    if (entry.mbid) object["mbid"] = *entry.mbid;
    object["roles"] = json::object();
    for (const auto& [album, labels] : entry.roles) object["roles"][album] = labels;
    return object;
}

bool infoOnline() { return InfoKeys::infoOnline.read(Settings::shared()); }

}  // namespace

CreditIndex& CreditIndex::shared() {
    // Never destroyed: the quit sequence calls flush().
    static auto* index = new CreditIndex(
        StoreFile::supportPath("credits-index.json"), Clock::system(),
        [](const Album& album, std::function<void(InfoResult<AlbumCredits>)> done) {
            MusicInfoService::shared().credits(album.title(), album.artist(), int(album.tracks().size()), false,
                                               std::move(done));
        });
    return *index;
}

CreditIndex::CreditIndex(std::string filePath, const Clock& clock, CreditsLookup lookup, QObject* parent)
    : QObject(parent),
      lookup_(std::move(lookup)),
      writer_(std::move(filePath), "Quavel.credits"),
      save_(clock, kSaveDelay, [this] { save(); }, this),
      retry_(clock, kRetryDelay, [this] { pass(); }, this) {
    save_.setMaxWait(Debounce::kSaveMaxWait);
    StoreFile::load(
        writer_.path(),
        [this](const std::string& bytes) {
            const json file = parseJsonOrThrow(bytes);
            if (!file.is_object()) throw std::runtime_error("not a JSON object");
            const json& people = member(file, "people");
            if (!people.is_object()) throw std::runtime_error("people is not an object");
            // Everything is decoded into locals first, so an exception part way leaves both
            // members empty rather than half filled.
            std::map<std::string, Entry> loaded;
            for (const auto& [key, value] : people.items()) loaded[key] = entryFromJson(value);
            const auto ids = strings(member(file, "scanned"));
            people_ = std::move(loaded);
            scanned_ = std::set<std::string>(ids.begin(), ids.end());
        },
        &writer_);
}

CreditIndex::~CreditIndex() { save_.fireNow(); }

// The "n:" prefix keeps name keys apart from identifier keys in the same map.
std::string CreditIndex::personKey(const Credit& credit) {
    return credit.mbid ? *credit.mbid : "n:" + Text::fold(credit.name);
}

void CreditIndex::record(const Album& album, const std::vector<Credit>& credits) {
    for (const Credit& credit : credits) {
        const std::string key = personKey(credit);
        auto it = people_.find(key);
        // An entry that exists keeps the name and identifier it was created with; later credits
        // only add roles.
        if (it == people_.end()) it = people_.emplace(key, Entry{credit.name, credit.mbid, {}}).first;
        // Creates the album's list even when the credit names no role, so the person still counts
        // as credited there. Recording again merges: guitar, bass followed by guitar, vocals gives
        // guitar, bass, vocals.
        auto& roles = it->second.roles[album.id()];
        for (const std::string& role : credit.roles)
            if (std::find(roles.begin(), roles.end(), role) == roles.end()) roles.push_back(role);
        emit peopleChanged();
    }
    // Reached with an empty credit list too, so such an album is not looked up again.
    scanned_.insert(album.id());
    emit scannedChanged();
    save_.arm();
}

void CreditIndex::markScanned(const std::string& albumId) {
    scanned_.insert(albumId);
    emit scannedChanged();
    save_.arm();
}

std::optional<CreditIndex::Entry> CreditIndex::entry(const std::string& name,
                                                     const std::optional<std::string>& mbid) const {
    // An unknown identifier is no failure: the search falls through to the name, which finds
    // people recorded without one.
    if (mbid)
        if (const auto it = people_.find(*mbid); it != people_.end()) return it->second;
    const std::string folded = Text::fold(name);
    if (const auto it = people_.find("n:" + folded); it != people_.end()) return it->second;
    // Entries stored under an identifier can be found by name only by walking them; with several
    // of the same name, the lowest key wins.
    for (const auto& [key, entry] : people_)
        if (Text::fold(entry.name) == folded) return entry;
    return std::nullopt;
}

void CreditIndex::crawl(Albums albums) {
    // A call during a running crawl is ignored, and its album source is dropped.
    if (crawling_) return;
    crawling_ = true;
    albums_ = std::move(albums);
    failures_ = 0;
    emit crawlingChanged(true);
    // Posted, so the first pass runs after crawl has returned to its caller.
    MainLoop::post([self = QPointer<CreditIndex>(this)] {
        if (self) self->pass();
    });
}

void CreditIndex::pass() {
    // Fetched anew on each pass, so albums added or removed during the crawl are taken into
    // account.
    const std::vector<Album> albums = albums_();
    const Album* next = nullptr;
    int64_t pending = 0;
    for (const Album& album : albums) {
        if (scanned_.count(album.id())) continue;
        // The loop goes on after the first match because the rest must be counted: with 10 albums,
        // 4 of them unscanned, progress is 6 of 10.
        if (!next) next = &album;
        ++pending;
    }
    progress_ = {int64_t(albums.size()) - pending, int64_t(albums.size())};
    emit progressChanged();
    // The service answers "not found" while it is switched off; that answer
    // would mark albums as scanned for good, so the crawl stops instead.
    if (!next || !infoOnline()) return stopCrawl();
    // The album is copied into the callback because next points into the local list, which is gone
    // by the time a later answer comes.
    lookup_(*next, [self = QPointer<CreditIndex>(this), album = *next](InfoResult<AlbumCredits> result) {
        if (self) self->answered(album, result);
    });
}

void CreditIndex::answered(const Album& album, const InfoResult<AlbumCredits>& result) {
    using Kind = InfoResult<AlbumCredits>::Kind;
    // Switched off is no answer about the album: it stays unscanned for the next crawl.
    if (result.kind == Kind::switchedOff) return stopCrawl();
    if (result.kind == Kind::failed) {
        // With the limit at 3, the first two failures raise the count to 1 and 2 and arm the
        // retry; the third stops here. The album stays unscanned, so the retry normally asks for
        // the same one.
        if (failures_ + 1 >= kGiveUpAt) return stopCrawl();
        ++failures_;
        retry_.arm();
        return;
    }
    if (result.kind == Kind::found && result.value)
        record(album, result.value->credits);
    else
        markScanned(album.id());
    // Any real answer, found or not, breaks the run of failures.
    failures_ = 0;
    // The next pass on a fresh turn of the loop, so that a service answering
    // at once does not deepen the stack album after album.
    MainLoop::post([self = QPointer<CreditIndex>(this)] {
        if (self) self->pass();
    });
}

// State is cleared before the signal, so a listener may start a new crawl from it. Scanned albums
// are kept, and the next crawl resumes after them.
void CreditIndex::stopCrawl() {
    crawling_ = false;
    albums_ = nullptr;
    retry_.cancel();
    emit crawlingChanged(false);
}

void CreditIndex::save() {
    // The job works on copies, so changes made after this call do not reach the snapshot being
    // written.
    writer_.submit([people = people_, scanned = scanned_]() -> std::optional<std::string> {
        json file = {{"people", json::object()}, {"scanned", json::array()}};
        for (const auto& [key, entry] : people) file["people"][key] = entryToJson(entry);
        for (const auto& id : scanned) file["scanned"].push_back(id);
        // Invalid UTF-8 in a name would make dump throw; it is replaced instead, so one bad string
        // does not block saving.
        return file.dump(-1, ' ', false, json::error_handler_t::replace);
    });
}

void CreditIndex::flush() {
    // Must come before the wait: a save still in its delay has not been handed to the writer yet.
    save_.fireNow();
    writer_.wait();
}

}  // namespace quavel
