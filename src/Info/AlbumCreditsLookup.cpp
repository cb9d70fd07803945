// The album credits of the information service.

#include "Info/CreditsBuilder.h"
#include "Info/InfoFailure.h"
#include "Info/InfoHelpers.h"
#include "Info/InfoJson.h"
#include "Info/InfoUrl.h"
#include "Info/MusicInfoService.h"
#include "Records/Loc.h"

namespace quavel {

// Tries a fresh cache entry, then goes from the album sheet to its release group, picks one
// release and gathers the people from that release's relations. Real misses are stored as empty
// entries; an exception from a request leaves before any store.
InfoResult<AlbumCredits> MusicInfoService::creditsNow(const std::string& title, const std::string& artist,
                                                      int trackCount, bool refresh) {
    using Result = InfoResult<AlbumCredits>;
    // The \x1f keeps artist and title apart, so "A B" with "C" and "A" with "B C" get different
    // keys. No language is needed here: roles are stored as text keys and translated when shown.
    const std::string key = "credits:" + artist + "\x1f" + title;
    const auto noCredits = [] { return Result::notFound(Loc::translate("MusicBrainz no tiene créditos de este álbum.")); };
    if (!refresh)
        if (const auto entry = fresh(key)) {
            if (!entry->value) return noCredits();
            try {
                return Result::found(albumCreditsFromJson(*entry->value));
            } catch (const InfoJson::Error&) {
                // An entry that does not decode counts as none.
            }
        }
    if (!InfoHelpers::online(settings()))
        return Result::switchedOff(Loc::translate("La información en Internet está desactivada (Ajustes ▸ Información)."));

    // Asked without refresh even when the credits are being refreshed: only the release group's id
    // is needed from the sheet.
    const InfoResult<AlbumInfo> sheet = albumNow(title, artist, false);
    switch (sheet.kind) {
    case InfoResult<AlbumInfo>::Kind::found: break;
    // A failed sheet says nothing about the album: remembering it as a miss
    // would hide the credits for days after a passing outage.
    case InfoResult<AlbumInfo>::Kind::failed: return Result::failed(sheet.message);
    case InfoResult<AlbumInfo>::Kind::switchedOff: return Result::switchedOff(sheet.message);
    case InfoResult<AlbumInfo>::Kind::notFound:
        store(key, std::nullopt);
        return Result::notFound(Loc::translate("No hay ficha de este álbum en MusicBrainz."));
    }

    return failuresAsResult<AlbumCredits>([&]() -> Result {
        // The media bring the track counts that chooseRelease compares. chosen points into
        // releases, which therefore has to stay alive until the id is copied out.
        const Json releases = mb("release", {{"release-group", sheet.value->mbid}, {"inc", "media"}, {"limit", "50"}});
        const Json* chosen = CreditsBuilder::chooseRelease(releases, trackCount);
        const auto id = chosen ? InfoJson::text(*chosen, "id") : std::nullopt;
        if (!id || !InfoUrl::isMbid(*id)) {
            store(key, std::nullopt);
            return Result::notFound(Loc::translate("MusicBrainz no tiene ediciones de este álbum."));
        }
        const Json release =
            mb("release/" + *id, {{"inc", "artist-rels+recordings+recording-level-rels+work-rels+work-level-rels"}});
        AlbumCredits credits{*id, CreditsBuilder::gather(release)};
        if (credits.credits.empty()) {
            store(key, std::nullopt);
            return noCredits();
        }
        store(key, albumCreditsToJson(credits));
        return Result::found(std::move(credits));
    });
}

}  // namespace quavel
