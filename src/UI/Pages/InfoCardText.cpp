/*
 * Turns album and artist records into the short texts of the information cards: key and value
 * rows, links and joined lines. Each function reads its argument and returns a new value, and the
 * order in which rows are added is the order of the result. A detail that is missing or cannot be
 * named gets no row, rather than an empty one. Small helpers shared by the functions do the
 * cutting, joining and link checking.
 */
#include "UI/Pages/InfoCardText.h"

#include <algorithm>
#include <set>

#include "Info/CreditsBuilder.h"
#include "Platform/Text.h"
#include "Records/FormatText.h"
#include "Records/Loc.h"
#include "UI/Inspector/SheetText.h"
#include "UI/Pages/PageDates.h"

namespace quavel::InfoCardText {

namespace {

std::string say(const char* key, const std::vector<std::string>& args = {}) { return Loc::translate(key, args); }

// Takes the year from the front of a date: "1965-03-12" gives "1965". A shorter text comes back
// whole, and nothing checks that the characters are digits.
std::string firstFour(const std::string& date) { return date.substr(0, std::min<size_t>(4, date.size())); }

// Parts beyond `most` are dropped without any mark: a, b, c with a limit of 2 gives "a, b".
std::string join(const std::vector<std::string>& parts, const std::string& sep, size_t most) {
    std::string out;
    for (size_t i = 0; i < parts.size() && i < most; ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

// An artist of unknown type does not count as a person and so gets the wording for groups.
bool person(const ArtistInfo& info) { return info.type && *info.type == "Person"; }

// The area where the artist began wins over the general one.
std::optional<std::string> origin(const ArtistInfo& info) { return info.beginArea ? info.beginArea : info.area; }

void addLink(std::vector<Link>& out, const std::string& title, const std::optional<std::string>& url) {
    // The link carries the address that webAddress returned, not the raw input; a missing or
    // refused one adds nothing.
    if (auto web = SheetText::webAddress(url)) out.push_back({title, *web});
}

}  // namespace

std::optional<std::string> artistType(const std::optional<std::string>& type) {
    // The four kinds the cards name; the drawer's wider naming does the wording.
    static const std::set<std::string> named{"Group", "Person", "Orchestra", "Choir"};
    // The match is exact, so "group" in lower case gives no type.
    if (!type || !named.count(*type)) return std::nullopt;
    return SheetText::artistType(type);
}

std::optional<std::string> years(const ArtistInfo& info) {
    if (!info.begin) return std::nullopt;
    const std::string b = firstFour(*info.begin);
    // The order of the tests matters. A known end date gives the full span; `ended` without a date
    // gives the bare year, because "Desde 1965" would say the artist is still active; only then
    // does the type choose between the two open wordings.
    if (info.end) return b + " \u2013 " + firstFour(*info.end);
    if (info.ended) return b;
    return person(info) ? say("Nacido en %@", {b}) : say("Desde %@", {b});
}

std::vector<Fact> albumFacts(const AlbumInfo& info) {
    std::vector<Fact> out;
    if (info.firstRelease) out.push_back({say("Publicado"), PageDates::longDate(*info.firstRelease)});
    if (!info.labels.empty()) out.push_back({say("Sello"), join(info.labels, ", ", 2)});
    return out;
}

std::vector<Link> albumLinks(const AlbumInfo& info) {
    std::vector<Link> out;
    addLink(out, "WIKIPEDIA ↗", info.wikiURL);
    addLink(out, "MUSICBRAINZ ↗", SheetText::musicBrainzPage("release-group", info.mbid));
    return out;
}

std::vector<Fact> artistCardFacts(const ArtistInfo& info) {
    std::vector<Fact> out;
    if (auto type = artistType(info.type)) out.push_back({say("Tipo"), *type});
    // Key and value both follow person(), so "Vida" goes with "Nacido en" and "Actividad" with
    // "Desde". Without a begin date the row is left out, even if an end is known.
    if (auto span = years(info)) out.push_back({person(info) ? say("Vida") : say("Actividad"), *span});
    if (auto from = origin(info)) out.push_back({say("Origen"), *from});
    // A country code for which no name is found gives no row, so the bare code is not shown.
    if (info.country)
        if (auto name = PageDates::countryName(*info.country)) out.push_back({say("País"), *name});
    return out;
}

std::vector<std::string> currentMembers(const ArtistInfo& info) {
    std::vector<std::string> out;
    // Former members are skipped before the limit is checked, so they use up none of the eight
    // places.
    for (const auto& m : info.members)
        if (m.current && out.size() < 8) out.push_back(m.name);
    return out;
}

std::string albumCount(size_t count) {
    const auto n = int64_t(count);
    // Only exactly 1 takes the singular; 0 takes the plural.
    return say("%@ %@ EN TU BIBLIOTECA", {FormatText::decimal(n), n == 1 ? say("ÁLBUM") : say("ÁLBUMES")});
}

std::vector<Fact> artistPageFacts(const ArtistInfo& info) {
    std::vector<Fact> out;
    if (info.begin) out.push_back({person(info) ? say("Nacimiento") : say("Formación"), firstFour(*info.begin)});
    // Stands apart from the begin date, so an end known on its own is still shown here, unlike in
    // artistCardFacts.
    if (info.end) out.push_back({person(info) ? say("Muerte") : say("Fin"), firstFour(*info.end)});
    if (auto from = origin(info)) out.push_back({say("Origen"), *from});
    if (info.country)
        if (auto name = PageDates::countryName(*info.country)) out.push_back({say("País"), *name});
    return out;
}

std::vector<ArtistInfo::Member> listedMembers(const ArtistInfo& info) {
    // The smaller of 12 and the size keeps the range inside the list: 5 members give 5, 20 give
    // the first 12. Former members are included.
    return {info.members.begin(), info.members.begin() + std::min<size_t>(12, info.members.size())};
}

std::string memberOfLine(const ArtistInfo& info) { return join(info.memberOf, " · ", 6); }

std::string instruments(const ArtistInfo::Member& member) {
    std::vector<std::string> names;
    for (const std::string& name : member.instruments) names.push_back(CreditsBuilder::instrumentName(name));
    return join(names, ", ", 2);
}

std::vector<Fact> creditFacts(const std::map<std::string, std::vector<std::string>>& roles) {
    // Counts the albums in the map, also those with an empty role list. An empty map still yields
    // this first row, with a count of 0.
    const int64_t n = int64_t(roles.size());
    std::vector<Fact> out{{say("En créditos"), Loc::plural(n, "%@ álbum", "%@ álbumes", {FormatText::decimal(n)})}};
    // Roles are merged by their displayed form, so two that read the same appear once, however
    // many albums name them.
    std::set<std::string> distinct;
    for (const auto& [album, list] : roles)
        for (const std::string& role : list) distinct.insert(CreditsBuilder::shown(role));
    if (!distinct.empty()) {
        // Plain code-point order (UTF-8 bytes sort the same way).
        const std::vector<std::string> sorted(distinct.begin(), distinct.end());
        // The six kept are the first in sorted order, not the most frequent. An accented capital
        // such as "Ó" sorts after every plain letter.
        out.push_back({say("Funciones"), join(sorted, ", ", 6)});
    }
    return out;
}

std::vector<Link> artistLinks(const ArtistInfo& info) {
    std::vector<Link> out;
    addLink(out, "WIKIPEDIA ↗", info.wikiURL);
    addLink(out, say("WEB OFICIAL ↗"), info.homepage);
    addLink(out, "MUSICBRAINZ ↗", SheetText::musicBrainzPage("artist", info.mbid));
    return out;
}

std::string englishNotice(const std::optional<std::string>& lang) {
    // Only the exact code "en" brings the notice; an unset language gives an empty text.
    return lang && *lang == "en" ? say("No hay artículo en español; se muestra el de la Wikipedia en inglés.")
                                 : std::string();
}

}  // namespace quavel::InfoCardText
