/*
 * Runs information lookups off the main thread and holds the cache, MusicBrainz and wiki access
 * for them. artist, album and credits wrap a blocking operation in lookUp, which runs it on queue_
 * and posts its result to the main thread. wikidata yields the language and title that
 * wikipediaIntro takes; both go through getJSON and report trouble in a failed flag, whereas mb
 * throws. fresh and store share one entry layout and have to change together. The requests sent
 * here carry the queue's stopped flag as their cancel.
 */
#include "Info/MusicInfoService.h"

#include <algorithm>

#include "Info/InfoHttp.h"
#include "Info/InfoJson.h"
#include "Info/InfoOrigins.h"
#include "Info/InfoUrl.h"
#include "Info/MusicBrainzClient.h"
#include "Platform/Clock.h"
#include "Platform/Http.h"
#include "Platform/MainLoop.h"
#include "Platform/Paths.h"
#include "Platform/Settings.h"
#include "Platform/Trim.h"
#include "Records/Loc.h"

namespace quavel {

MusicInfoService& MusicInfoService::shared() {
    static auto* service = new MusicInfoService({Http::shared(), MusicBrainzClient::shared(), Clock::system(),
                                                 Settings::shared(), Paths::cachesDir() + "/info"},
                                                true);
    return *service;
}

MusicInfoService::MusicInfoService(Parts parts) : MusicInfoService(std::move(parts), false) {}

// parts.settings is a reference, so the address taken is that of the caller's object, which must
// outlive the service, as must http and musicBrainz. queue_ is declared last and so is destroyed
// first, before the cache.
MusicInfoService::MusicInfoService(Parts parts, bool followShared)
    : http_(parts.http),
      musicBrainz_(parts.musicBrainz),
      settings_(followShared ? nullptr : &parts.settings),
      cache_(std::move(parts.dir), parts.clock),
      // A few at once, so that one slow sheet does not hold up the others.
      queue_("Quavel.info", 3) {
    Paths::makeDirs(cache_.dir());
}

MusicInfoService::~MusicInfoService() = default;

const Settings& MusicInfoService::settings() const { return settings_ ? *settings_ : Settings::shared(); }

InfoOrigins MusicInfoService::origins() const { return InfoOrigins::from(settings()); }

// nullopt means nothing usable is stored, while an Entry without a value is a remembered miss. An
// entry whose date cannot be parsed counts as not stored.
std::optional<MusicInfoService::Entry> MusicInfoService::fresh(const std::string& key) const {
    const auto json = cache_.read(key);
    if (!json) return std::nullopt;
    const auto date = InfoCache::parseIsoDate(InfoJson::text(*json, "date").value_or(""));
    if (!date) return std::nullopt;
    std::optional<Json> value;
    if (const auto it = json->find("value"); it != json->end() && !it->is_null()) value = *it;
    const bool partial = InfoJson::member(*json, "partial", Json::value_t::boolean) && (*json)["partial"].get<bool>();
    // At ten days, 864000 s, a complete find is still within its 2592000 s, while a miss or a
    // partial entry is past its 259200 s and counts as stale.
    const double lifetime = value && !partial ? kFoundLifetime : kMissLifetime;
    // A date in the future gives a negative age: fresh.
    if (cache_.clock().now() - *date >= lifetime) return std::nullopt;
    return Entry{std::move(value)};
}

void MusicInfoService::store(const std::string& key, const std::optional<OrderedJson>& value, bool partial) const {
    OrderedJson entry = OrderedJson::object();
    // A miss is written without this key, which fresh reads back as an Entry with no value.
    if (value) entry["value"] = *value;
    entry["date"] = InfoCache::isoDate(cache_.clock().now());
    if (partial) entry["partial"] = true;
    cache_.write(key, entry);
}

Json MusicInfoService::mb(const std::string& path,
                          const std::vector<std::pair<std::string, std::string>>& query) const {
    InfoUrl::Query items(query.begin(), query.end());
    items.emplace_back("fmt", "json");
    const std::string body =
        musicBrainz_.get(InfoUrl::make(musicBrainz_.base(), "/ws/2/" + path, items), &queue_.stopped());
    auto json = parseJson(body);
    if (!json) throw InfoJson::Error(Loc::translate("La respuesta de MusicBrainz no se pudo leer."));
    return json->is_object() ? std::move(*json) : Json::object();
}

MusicInfoService::JsonOutcome MusicInfoService::getJSON(const std::string& url) const {
    Http::Request request = InfoHttp::get(url, kWikiTimeout, InfoHttp::kMaxJsonBody);
    request.cancel = &queue_.stopped();
    const Http::Response response = http_.perform(request);
    if (response.failure != Http::Failure::None) return {std::nullopt, true};
    // failed separates trouble that may pass from a firm answer: 404 gives false, while 429 and
    // 503 give true.
    if (response.status != 200) return {std::nullopt, response.status >= 500 || response.status == 429};
    auto json = parseJson(response.body);
    if (!json) return {std::nullopt, true};
    // Valid JSON of another type is an answer with nothing in it, not a failure.
    if (!json->is_object()) return {};
    return {std::move(json), false};
}

MusicInfoService::WikiOutcome MusicInfoService::wikidata(const std::string& qid) const {
    // The identifier comes from an answer and goes into a path: only the item form passes.
    if (!InfoUrl::isWikidataId(qid)) return {};
    const InfoOrigins o = origins();
    const JsonOutcome answer = getJSON(o.wikidata + "/wiki/Special:EntityData/" + qid + ".json");
    if (!answer.json) return {std::nullopt, answer.failed};
    const Json* entities = InfoJson::member(*answer.json, "entities", Json::value_t::object);
    if (!entities || entities->empty() || !entities->begin()->is_object()) return {};
    // The first entity is read whatever its key, since an item merged into another can be answered
    // under the other's id.
    const Json& entity = *entities->begin();
    const Json* sitelinks = InfoJson::member(entity, "sitelinks", Json::value_t::object);

    // Follows the first P18 claim, the item's image, down to a file name. A level that is absent
    // or of another type leaves image empty and the lookup goes on.
    std::optional<std::string> image;
    if (const Json* claims = InfoJson::member(entity, "claims", Json::value_t::object))
        if (const Json* p18 = InfoJson::member(*claims, "P18", Json::value_t::array); p18 && !p18->empty())
            if (const Json* snak = InfoJson::member(p18->front(), "mainsnak", Json::value_t::object))
                if (const Json* data = InfoJson::member(*snak, "datavalue", Json::value_t::object))
                    if (auto file = InfoJson::text(*data, "value")) {
                        std::replace(file->begin(), file->end(), ' ', '_');
                        image = o.commons + "/wiki/Special:FilePath/" + InfoUrl::encodePathSegment(*file) +
                                "?width=600";
                    }

    // Interface language first, then English, but not English twice: "es" tries eswiki, then
    // enwiki, and "en" only enwiki. The language is returned with the title, as a title belongs to
    // its own wiki.
    std::vector<std::string> languages{Loc::language()};
    if (Loc::language() != "en") languages.push_back("en");
    for (const std::string& lang : languages) {
        const Json* link = sitelinks ? InfoJson::member(*sitelinks, (lang + "wiki").c_str(), Json::value_t::object)
                                     : nullptr;
        if (const auto title = link ? InfoJson::text(*link, "title") : std::nullopt)
            return {WikidataItem{lang, *title, image}, false};
    }
    // A photo is worth returning without an article; the empty title tells the caller that there
    // is no intro to ask for.
    if (image) return {WikidataItem{"", "", image}, false};
    return {};
}

MusicInfoService::IntroOutcome MusicInfoService::wikipediaIntro(const std::string& lang,
                                                                const std::string& title) const {
    const std::string site = origins().wikipediaFor(lang);
    const JsonOutcome answer = getJSON(InfoUrl::make(site, "/w/api.php",
                                                     {{"action", "query"},
                                                      {"prop", "extracts|pageimages"},
                                                      {"exintro", "1"},
                                                      {"explaintext", "1"},
                                                      {"redirects", "1"},
                                                      {"pithumbsize", "600"},
                                                      {"titles", title},
                                                      {"format", "json"}}));
    if (!answer.json) return {std::nullopt, answer.failed};
    const Json* query = InfoJson::member(*answer.json, "query", Json::value_t::object);
    const Json* pages = query ? InfoJson::member(*query, "pages", Json::value_t::object) : nullptr;
    if (!pages || pages->empty() || !pages->begin()->is_object()) return {};
    // Pages are keyed by a page id not known beforehand; one title was asked for, so the first
    // page is taken.
    const Json& page = *pages->begin();
    const auto extract = InfoJson::text(page, "extract");
    if (!extract || extract->empty()) return {};
    // The address is built from the title asked for, not from the target of a redirect, with
    // underscores as in the wiki's own paths.
    std::string path = title;
    std::replace(path.begin(), path.end(), ' ', '_');
    Intro intro;
    intro.text = std::string(Trim::whitespaceAndNewlines(*extract));
    intro.url = site + "/wiki/" + InfoUrl::encodePathSegment(path);
    if (const Json* thumbnail = InfoJson::member(page, "thumbnail", Json::value_t::object))
        if (auto source = InfoJson::text(*thumbnail, "source"); source && InfoUrl::isWebAddress(*source))
            intro.image = std::move(source);
    return {std::move(intro), false};
}

// Callers have to name Result, as it cannot be deduced from a lambda passed for a std::function.
// Nothing is caught around look, so it has to return its errors as a result.
template <class Result>
void MusicInfoService::lookUp(std::function<Result()> look, std::function<void(Result)> done) {
    queue_.async([this, look = std::move(look), done = std::move(done)]() mutable {
        Result result = look();
        // After a stop the result is dropped and done is not called, so a request cut short by the
        // stop does not show up as an error.
        if (queue_.stopped()) return;
        MainLoop::post([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
    });
}

void MusicInfoService::artist(const std::string& name, bool refresh, ArtistDone done) {
    // The capture copies the strings, because the look may run after this call has returned and
    // the caller's references are gone.
    lookUp<InfoResult<ArtistInfo>>([=, this] { return artistNow(name, refresh); }, std::move(done));
}

void MusicInfoService::album(const std::string& title, const std::string& artist, bool refresh, AlbumDone done) {
    lookUp<InfoResult<AlbumInfo>>([=, this] { return albumNow(title, artist, refresh); }, std::move(done));
}

void MusicInfoService::credits(const std::string& title, const std::string& artist, int trackCount, bool refresh,
                               CreditsDone done) {
    lookUp<InfoResult<AlbumCredits>>([=, this] { return creditsNow(title, artist, trackCount, refresh); },
                                     std::move(done));
}

void MusicInfoService::stop() {
    // The stopped flag alone does not end a wait for a turn; wake makes the waiting requests
    // notice it.
    queue_.stop([this] { musicBrainz_.wake(); });
}

}  // namespace quavel
