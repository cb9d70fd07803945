/*
 * Runs through the sources of lyrics from nearest to farthest and stops at the first that answers.
 * lookupNow does the work on the calling thread; lookup wraps it in a queue job and posts the
 * result to the main thread. Definite online answers go into the disk cache under key, while
 * remember and remembered hold results in memory for the current run. One mutex guards the tag
 * reader and that memory, and stopping the queue also cancels a request under way.
 */
#include "Info/LyricsService.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "Info/InfoJson.h"
#include "Info/InfoOrigins.h"
#include "Info/LrcLib.h"
#include "Platform/AtomicFile.h"
#include "Platform/Clock.h"
#include "Platform/Fnv.h"
#include "Platform/Http.h"
#include "Platform/MainLoop.h"
#include "Platform/Paths.h"
#include "Platform/Settings.h"
#include "Platform/Text.h"
#include "Platform/Utf8.h"
#include "Records/Loc.h"
#include "Info/InfoKeys.h"

namespace quavel {

LyricsService& LyricsService::shared() {
    // Allocated once and not deleted, so no destructor runs during exit while other code may still
    // use the service.
    static auto* service = new LyricsService(
        {Http::shared(), Clock::system(), Settings::shared(), Paths::cachesDir() + "/lyrics", nullptr}, true);
    return *service;
}

LyricsService::LyricsService(Parts parts) : LyricsService(std::move(parts), false) {}

// With followShared the settings in parts are ignored and settings_ stays null, which makes
// settings() ask for the shared ones at each use. Otherwise the pointer refers to the caller's
// object, as do http_ and the cache's clock, so the caller has to keep the settings and http_
// alive as long as the service.
LyricsService::LyricsService(Parts parts, bool followShared)
    : http_(parts.http),
      settings_(followShared ? nullptr : &parts.settings),
      cache_(std::move(parts.dir), parts.clock),
      tagLyrics_(std::move(parts.tagLyrics)),
      queue_("Quavel.lyrics", 2) {
    Paths::makeDirs(cache_.dir());
}

LyricsService::~LyricsService() = default;

const Settings& LyricsService::settings() const { return settings_ ? *settings_ : Settings::shared(); }

void LyricsService::setTagLyrics(TagLyrics reader) {
    std::lock_guard lock(mutex_);
    tagLyrics_ = std::move(reader);
}

std::string LyricsService::key(const Track& track) {
    // A duration that is not a finite, positive number counts as 0.
    const double d = track.duration;
    // Cuts the fraction off, where LrcLib::wholeSeconds rounds: 200.9 gives 200 here but 201 in
    // the request. The cap keeps the cast within range. The path is not part of the key, so copies
    // of a song with equal names and length share one cache entry.
    const long long seconds = std::isfinite(d) && d > 0 ? (long long)std::min(d, 1e12) : 0;
    return track.displayArtist() + "\x1f" + track.displayTitle() + "\x1f" + std::to_string(seconds);
}

std::optional<Lyrics> LyricsService::embedded(const Track& track) const {
    TagLyrics reader;
    {
        std::lock_guard lock(mutex_);
        // The reader is copied under the lock and called after its release, so reading a file does
        // not hold up remember, remembered or setTagLyrics.
        reader = tagLyrics_;
    }
    if (!reader) return std::nullopt;
    for (const std::string& text : reader(track.path))
        if (auto lyrics = Lyrics::from(text, "Incrustada en el archivo")) return lyrics;
    return std::nullopt;
}

std::optional<Lyrics> LyricsService::sidecar(const Track& track) const {
    const size_t slash = track.path.rfind('/');
    const size_t dot = track.path.rfind('.');
    const std::string stem =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) ? track.path.substr(0, dot) : track.path;
    // The order is the preference: a .lrc file is tried before a .txt file, and one that is
    // unreadable, not UTF-8 or blank passes the turn to the next.
    for (const std::string extension : {"lrc", "LRC", "txt"}) {
        // Only a regular file of a sensible size: a FIFO would block the read.
        std::error_code error;
        const std::string path = stem + "." + extension;
        if (!std::filesystem::is_regular_file(path, error) || std::filesystem::file_size(path, error) > kMaxSidecar ||
            error)
            continue;
        const auto text = AtomicFile::read(path);
        if (!text || !isValidUtf8(*text)) continue;
        // The label shows the extension in lower case, so "lrc" and "LRC" read the same.
        std::string lower = extension;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (auto lyrics = Lyrics::from(*text, "Archivo ." + lower + " junto a la pista")) return lyrics;
    }
    return std::nullopt;
}

// Refresh skips the cache alone; tags and the file beside the track still come first. Cached
// answers are used even when online search is switched off, because that setting is checked after
// them.
LyricsResult LyricsService::lookupNow(const Track& track, bool refresh) {
    if (auto lyrics = embedded(track)) return LyricsResult::found(std::move(*lyrics));
    if (auto lyrics = sidecar(track)) return LyricsResult::found(std::move(*lyrics));

    const std::string k = key(track);
    if (!refresh)
        if (const auto entry = cache_.read(k)) try {
                const auto checked = InfoCache::parseIsoDate(InfoJson::string(*entry, "checked"));
                if (!checked) throw InfoJson::Error("checked: not a date");
                // Stored lyrics are returned whatever their age. A miss holds for less than
                // kMissLifetime: after 6 days (518400 seconds) it still answers, after 8 (691200)
                // the lookup goes on to the service.
                if (const Json* value = InfoJson::optObject(*entry, "lyrics"))
                    return LyricsResult::found(lyricsFromJson(*value));
                if (cache_.clock().now() - *checked < kMissLifetime)
                    return LyricsResult::notFound(
                        Loc::translate("No se encontró la letra (se volverá a buscar en unos días)."));
            } catch (const InfoJson::Error&) {
                // An unreadable entry counts as none.
            }

    if (!InfoKeys::lyricsOnline.read(settings()))
        return LyricsResult::notFound(Loc::translate(
            "Esta canción no trae letra y la búsqueda en Internet está desactivada (Ajustes ▸ Información)."));

    const InfoOrigins origins = InfoOrigins::from(settings());
    // The queue's stop flag is the cancel flag, so stop() also ends a request made by a direct
    // call of lookupNow.
    LrcLib::Outcome outcome = LrcLib::fetch(http_, origins.lyrics, track, kTimeout, &queue_.stopped());
    // Returns before the cache is written, so a failure leaves no entry and the next lookup can
    // ask again.
    if (outcome.kind == LrcLib::Outcome::Kind::failed)
        return LyricsResult::failed(Loc::translate("No se pudo consultar LRCLIB: %@", {outcome.error}));

    OrderedJson entry = OrderedJson::object();
    // An entry without "lyrics" is how a miss is recorded. The JSON has to be made here, before
    // the lyrics are moved into the result below.
    if (outcome.lyrics) entry["lyrics"] = lyricsToJson(*outcome.lyrics);
    entry["checked"] = InfoCache::isoDate(cache_.clock().now());
    cache_.write(k, entry);
    if (outcome.lyrics) return LyricsResult::found(std::move(*outcome.lyrics));
    return LyricsResult::notFound(Loc::translate("No hay letra para esta canción en LRCLIB."));
}

void LyricsService::lookup(const Track& track, bool refresh, std::function<void(LyricsResult)> done) {
    queue_.async([this, track, refresh, done = std::move(done)]() mutable {
        LyricsResult result = lookupNow(track, refresh);
        // After a stop the result is dropped and done is not called, so callers must not count on
        // an answer at quit.
        if (queue_.stopped()) return;
        MainLoop::post([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
    });
}

void LyricsService::stop() { queue_.stop(); }

std::optional<LyricsResult> LyricsService::remembered(int64_t trackId) const {
    std::lock_guard lock(mutex_);
    // After a change of language the same track is not found here, and its message gets made anew
    // in the new language.
    const auto it = memory_.find({Loc::language(), trackId});
    if (it == memory_.end()) return std::nullopt;
    return it->second;
}

void LyricsService::remember(int64_t trackId, LyricsResult result) {
    std::lock_guard lock(mutex_);
    memory_[{Loc::language(), trackId}] = std::move(result);
}

}  // namespace quavel
