/*
 * Builds short display texts about artists and albums: facts, years, members, types, labels, web
 * links and a note on language. The functions share no mutable state; the longer ones gather
 * optional pieces in a vector and pass them to join. A piece that is lacking shows up as nullopt
 * or an empty string, which lets a caller leave it out. Artist and album types without a wording
 * here are returned as they came.
 */
#include "UI/Inspector/SheetText.h"

#include <QUrl>

#include <algorithm>
#include <cmath>
#include <set>

#include "Library/LibraryQueries.h"
#include "Info/CreditsBuilder.h"
#include "Platform/DateText.h"
#include "Platform/Text.h"
#include "Records/FormatText.h"
#include "Records/Loc.h"
#include "Records/SessionLocale.h"

namespace quavel::SheetText {

namespace {

std::string say(const char* key, const std::vector<std::string>& args = {}) { return Loc::translate(key, args); }

// Cuts the first four characters without reading them as a number: 1987-05-12 gives 1987, and a
// shorter text comes back whole.
std::optional<std::string> year(const std::optional<std::string>& date) {
    if (!date) return std::nullopt;
    return date->substr(0, 4);
}

// Skips empty parts, so callers may pass pieces that came out empty without getting a doubled or
// dangling separator.
std::string join(const std::vector<std::string>& parts, const std::string& sep) {
    std::string out;
    for (const std::string& p : parts) {
        if (p.empty()) continue;
        if (!out.empty()) out += sep;
        out += p;
    }
    return out;
}

std::optional<std::string> countryName(const std::optional<std::string>& code) {
    if (!code || code->size() != 2) return std::nullopt;
    const std::string out = DateText::countryName(*code, SessionLocale::icu());
    // ICU answers an unknown code with the code itself.
    if (out.empty() || out == *code) return std::nullopt;
    return out;
}

}  // namespace

std::optional<std::string> artistType(const std::optional<std::string>& type) {
    if (!type) return std::nullopt;
    if (*type == "Group") return say("Grupo");
    if (*type == "Person") return say("Artista");
    if (*type == "Orchestra") return say("Orquesta");
    if (*type == "Choir") return say("Coro");
    if (*type == "Character") return say("Personaje");
    return *type;
}

// Without a begin there is no text, even if the end is known. From 1950 to 2001 a person gets
// "1950 – 2001" and others the "Activo" wording. An artist marked as ended but with no end date
// shows 1950 alone, because "Desde" or "Nacido en" would suggest otherwise.
std::optional<std::string> years(const ArtistInfo& info) {
    const auto b = year(info.begin), e = year(info.end);
    const bool person = info.type && *info.type == "Person";
    if (!b) return std::nullopt;
    if (e) return person ? *b + " – " + *e : say("Activo %@ – %@", {*b, *e});
    if (info.ended) return *b;
    return person ? say("Nacido en %@", {*b}) : say("Desde %@", {*b});
}

// The candidates stand in display order, and the area is used only when there is no beginArea. A
// piece equal to an earlier one is dropped, so an area and a country both named Portugal appear
// once.
std::string artistFacts(const ArtistInfo& info) {
    std::vector<std::optional<std::string>> candidates = {info.disambiguation, years(info),
                                                          info.beginArea ? info.beginArea : info.area,
                                                          countryName(info.country)};
    std::vector<std::string> parts;
    for (const auto& c : candidates)
        if (c && !c->empty() && std::find(parts.begin(), parts.end(), *c) == parts.end()) parts.push_back(*c);
    return join(parts, " · ");
}

// Shows at most three instruments, then the years. A current member who began in 1990 gets
// "1990–hoy", and an end date is then ignored; with only one end of the span known, that year
// stands alone without a dash.
std::string memberDetail(const ArtistInfo::Member& m) {
    std::vector<std::string> instruments;
    for (size_t i = 0; i < std::min<size_t>(3, m.instruments.size()); ++i)
        instruments.push_back(CreditsBuilder::instrumentName(m.instruments[i]));
    std::vector<std::string> span;
    if (auto b = year(m.begin)) span.push_back(*b);
    if (m.current) span.push_back(say("hoy"));
    else if (auto e = year(m.end)) span.push_back(*e);
    return join({join(instruments, ", "), join(span, "–")}, " · ");
}

std::string memberOf(const ArtistInfo& info) {
    if (info.memberOf.empty()) return {};
    // Six names at most; the min also keeps the end iterator inside a shorter list.
    std::vector<std::string> first(info.memberOf.begin(), info.memberOf.begin() + std::min<size_t>(6, info.memberOf.size()));
    return say("Miembro de: ") + join(first, ", ");
}

// The name is folded here and the albums' names by foldedNames, so that both sides are compared in
// folded form.
std::vector<Album> localAlbums(const std::string& name, const std::vector<Album>& albums) {
    return LibraryQueries::albumsBy(Text::fold(name), albums, LibraryQueries::foldedNames(albums));
}

std::string localHeader(size_t count) {
    return say("En tu biblioteca · %@ %@", {FormatText::decimal(int64_t(count)), count == 1 ? say("álbum") : say("álbumes")});
}

std::string albumFacts(const Album& album) {
    std::vector<std::string> parts;
    // A year below 1 is taken as not known and left out.
    if (album.year() >= 1) parts.push_back(FormatText::decimal(album.year()));
    const auto count = int64_t(album.tracks().size());
    parts.push_back(Loc::plural(count, "%@ pista", "%@ pistas", {FormatText::decimal(count)}));
    double total = 0;
    std::set<int64_t> discs;
    for (const Track& t : album.tracks()) {
        total += t.duration;
        // Disc numbers below 1 count as disc 1, so tracks numbered 0 and 1 make one disc and no
        // disc count is shown.
        discs.insert(std::max<int64_t>(1, t.discNo));
    }
    parts.push_back(FormatText::duration(total));
    if (auto best = album.best())
        if (!best->formatLabel().empty()) parts.push_back(best->formatLabel());
    if (discs.size() > 1) parts.push_back(say("%@ discos", {FormatText::decimal(int64_t(discs.size()))}));
    return join(parts, " · ");
}

// The first secondary type with a wording here decides the suffix and the rest are ignored: an
// Album with "Demo", "Live" and "Remix" becomes "Álbum en directo".
std::optional<std::string> albumType(const AlbumInfo& info) {
    if (!info.type) return std::nullopt;
    auto primary = [](const std::string& t) -> std::string {
        if (t == "Album") return say("Álbum de estudio");
        if (t == "Single") return "Single";
        if (t == "EP") return "EP";
        if (t == "Broadcast") return say("Emisión");
        if (t == "Other") return say("Otro");
        return t;
    };
    std::optional<std::string> suffix;
    for (const std::string& s : info.secondaryTypes) {
        if (s == "Live") suffix = say("en directo");
        else if (s == "Compilation") suffix = say("recopilatorio");
        else if (s == "Soundtrack") suffix = say("banda sonora");
        else if (s == "Remix") suffix = "remezclas";
        if (suffix) break;
    }
    if (!suffix) return primary(*info.type);
    // Plain "Álbum" here, since primary would say "Álbum de estudio", which does not fit before
    // "en directo" or "recopilatorio".
    const std::string base = *info.type == "Album" ? say("Álbum") : primary(*info.type);
    return base + " " + *suffix;
}

std::string albumTypeLine(const AlbumInfo& info) {
    std::vector<std::string> parts;
    if (auto t = albumType(info)) parts.push_back(*t);
    if (info.firstRelease) parts.push_back(say("Publicado: ") + *info.firstRelease);
    if (!info.labels.empty()) {
        // Two labels at most, to keep the line short.
        std::vector<std::string> two(info.labels.begin(), info.labels.begin() + std::min<size_t>(2, info.labels.size()));
        parts.push_back(say("Sello: ") + join(two, ", "));
    }
    return join(parts, " · ");
}

// Passes only http and https addresses with a host; a mailto address or a relative path gives
// nullopt. Strict mode keeps QUrl from repairing malformed text, and the string is returned as it
// came, not as QUrl would write it.
std::optional<std::string> webAddress(const std::optional<std::string>& url) {
    if (!url) return std::nullopt;
    const QUrl u(QString::fromStdString(*url), QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty()) return std::nullopt;
    const QString scheme = u.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
    return *url;
}

// The whole id must have the 8-4-4-4-12 form in lower-case hex digits, so an empty or upper-case
// one gives no page. kind goes into the path as given and has to be an entity name the site knows,
// such as artist.
std::optional<std::string> musicBrainzPage(const std::string& kind, const std::string& mbid) {
    static const Text::Regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    if (!uuid.fullMatch(mbid)) return std::nullopt;
    return "https://musicbrainz.org/" + kind + "/" + mbid;
}

// Empty when the text's language is unknown or not English, or when the interface itself is in
// English.
std::string languageNote(const std::optional<std::string>& textLang) {
    if (textLang && *textLang == "en" && Loc::language() != "en")
        return say("No hay artículo en español; se muestra el de la Wikipedia en inglés.");
    return {};
}

}  // namespace quavel::SheetText
