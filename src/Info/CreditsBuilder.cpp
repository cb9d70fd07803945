/*
 * Turns MusicBrainz release data into a sorted list of credits. chooseRelease picks the edition
 * closest to the album at hand; gather then walks that release's relations, its recordings' and
 * their works', and has role translate each into a group and a label. Labels stay as Spanish text
 * keys in the data, and shown translates them only for display.
 */
#include "Info/CreditsBuilder.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <unordered_map>

#include "Info/InfoJson.h"
#include "Platform/Text.h"
#include "Records/Loc.h"

namespace quavel::CreditsBuilder {
namespace {

using InfoJson::text;

// Entries that are not text are skipped, and a missing list gives an empty one, so callers need no
// check of their own.
std::vector<std::string> attributes(const Json& relation) {
    std::vector<std::string> out;
    if (const Json* list = InfoJson::member(relation, "attributes", Json::value_t::array))
        for (const Json& a : *list)
            if (a.is_string()) out.push_back(a.get<std::string>());
    return out;
}

bool has(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Lower case; ASCII (nearly every attribute) without a trip through ICU.
std::string lowered(const std::string& text) {
    // A byte of 0x80 or more belongs to a multi-byte UTF-8 character, which tolower would not
    // handle: "CAJÓN" has to go through Text::lower to find "cajón" in the table.
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return Text::lower(text);
    std::string out = text;
    // The cast matters: tolower is undefined for negative values, and char may be signed.
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Joins the attributes that name an instrument or voice, in the order given: "guest", "electric
// guitar", "theremin" gives "guitarra eléctrica, theremin", as unknown names pass unchanged. If
// only excluded ones are present, the fallback is used. The ", " between names is what shown
// splits at later.
std::string instrumentLabel(const std::vector<std::string>& attrs, const std::vector<std::string>& excluded,
                            const char* fallback) {
    std::string label;
    const auto& table = instruments();
    for (const std::string& a : attrs) {
        if (has(excluded, a)) continue;
        const auto it = table.find(lowered(a));
        if (!label.empty()) label += ", ";
        label += it == table.end() ? a : it->second;
    }
    return label.empty() ? std::string(fallback) : label;
}

// The three given names rank 0 to 2 and "Sonido" 3; any other group gets 9 and so sorts last.
int groupRank(const std::string& group, const std::string (&names)[3]) {
    for (int i = 0; i < 3; ++i)
        if (group == names[i]) return i;
    return group == "Sonido" ? 3 : 9;
}

// Collects relations into credits, one per person and group, however many roles and tracks they
// bring.
struct Gathering {
    std::vector<Credit> credits;
    // Places rather than pointers, because credits may move its elements as it grows.
    std::unordered_map<std::string, size_t> index;  // merge key → place in credits

    // position 0: a release-level relation (the whole album).
    void add(const Json& relation, int position) {
        if (text(relation, "target-type") != std::optional<std::string>("artist")) return;
        const Json* artist = InfoJson::member(relation, "artist", Json::value_t::object);
        const auto name = artist ? text(*artist, "name") : std::nullopt;
        if (!name) return;
        const auto found = role(relation);
        if (!found) return;
        const auto mbid = text(*artist, "id");
        // Same identity as Credit::id: someone who both plays and produces gets two credits, while
        // guitar and vocals by the same person share one.
        const std::string key = mbid.value_or(*name) + "|" + found->first;
        // credits.size() is the place a new credit is about to take, so the push_back has to
        // follow before anything else is added.
        auto [it, fresh] = index.try_emplace(key, credits.size());
        if (fresh) credits.push_back(Credit{*name, mbid, {}, {}, found->first});
        Credit& credit = credits[it->second];
        if (!has(credit.roles, found->second)) credit.roles.push_back(found->second);
        // -1 stands for the whole album while gathering. Track positions may still be appended
        // after it; gather looks for the mark and clears the list.
        if (position == 0)
            credit.tracks = {-1};
        else if (std::find(credit.tracks.begin(), credit.tracks.end(), position) == credit.tracks.end())
            credit.tracks.push_back(position);
    }
};

}  // namespace

// Adds up the discs; a medium without a track count adds zero.
int64_t count(const Json& release) {
    int64_t total = 0;
    for (const Json* medium : InfoJson::objects(release, "media")) total += InfoJson::whole(*medium, "track-count").value_or(0);
    return total;
}

// Orders the releases by how far their track count is from the wanted one, then official before
// others, then by earliest date. For 12 tracks, releases of 10, 12 and 14 are 2, 0 and 2 away, so
// the second wins. The result points into browseAnswer, which must outlive it; null when there are
// no releases.
const Json* chooseRelease(const Json& browseAnswer, int64_t trackCount) {
    std::vector<const Json*> releases = InfoJson::objects(browseAnswer, "releases");
    if (releases.empty()) return nullptr;
    const auto distance = [trackCount](const Json* r) {
        const int64_t c = count(*r);
        // Subtracting the smaller from the larger as unsigned numbers gives the distance without
        // signed overflow.
        return c > trackCount ? uint64_t(c) - uint64_t(trackCount) : uint64_t(trackCount) - uint64_t(c);
    };
    std::stable_sort(releases.begin(), releases.end(), [&](const Json* a, const Json* b) {
        if (distance(a) != distance(b)) return distance(a) < distance(b);
        const bool officialA = text(*a, "status") == std::optional<std::string>("Official");
        const bool officialB = text(*b, "status") == std::optional<std::string>("Official");
        if (officialA != officialB) return officialA;
        // A missing date counts as "9999" and loses to a dated release; full ties keep the
        // service's order.
        return text(*a, "date").value_or("9999") < text(*b, "date").value_or("9999");
    });
    return releases.front();
}

// Gives the group and the label, both text keys. A relation type not listed here gives nothing,
// and Gathering then leaves the relation out.
std::optional<std::pair<std::string, std::string>> role(const Json& relation) {
    const std::string type = text(relation, "type").value_or("");
    const auto pair = [](const char* group, const char* label) { return std::make_pair(std::string(group), std::string(label)); };
    const auto sound = [](const char* label) { return std::make_pair(std::string("Sonido"), std::string(label)); };
    if (type == "instrument")
        return std::make_pair(std::string("Intérpretes"),
                              instrumentLabel(attributes(relation), {"additional", "guest", "solo", "minor"}, "Instrumentos"));
    if (type == "vocal")
        return std::make_pair(std::string("Intérpretes"),
                              instrumentLabel(attributes(relation), {"additional", "guest", "solo"}, "Voz"));
    if (type == "performer") return pair("Intérpretes", "Intérprete");
    if (type == "performing orchestra") return pair("Intérpretes", "Orquesta");
    if (type == "conductor") return pair("Intérpretes", "Dirección");
    if (type == "chorus master") return pair("Intérpretes", "Director de coro");
    if (type == "concertmaster") return pair("Intérpretes", "Concertino");
    if (type == "composer") return pair("Composición", "Música");
    if (type == "lyricist") return pair("Composición", "Letra");
    if (type == "writer") return pair("Composición", "Autoría");
    if (type == "arranger" || type == "instrument arranger" || type == "vocal arranger")
        return pair("Composición", "Arreglos");
    if (type == "orchestrator") return pair("Composición", "Orquestación");
    if (type == "librettist") return pair("Composición", "Libreto");
    if (type == "producer") {
        const auto attrs = attributes(relation);
        // "executive" is tested first, so it wins when both attributes are present.
        return pair("Producción", has(attrs, "executive") ? "Producción ejecutiva"
                                  : has(attrs, "co")      ? "Coproducción"
                                                          : "Producción");
    }
    if (type == "programming") return pair("Producción", "Programación");
    if (type == "remixer") return pair("Producción", "Remezcla");
    if (type == "engineer") return sound("Ingeniería");
    if (type == "audio" || type == "sound") return sound("Ingeniería de sonido");
    if (type == "recording") return sound("Grabación");
    if (type == "mix") return sound("Mezcla");
    if (type == "mastering") return sound("Masterización");
    if (type == "balance") return sound("Balance");
    return std::nullopt;
}

// Keys are lower case, so a name has to go through lowered before the search. Built on first use
// and shared from then on.
const std::map<std::string, std::string>& instruments() {
    static const std::map<std::string, std::string> table{
        {"guitar", "guitarra"}, {"electric guitar", "guitarra eléctrica"},
        {"acoustic guitar", "guitarra acústica"}, {"bass guitar", "bajo"},
        {"electric bass guitar", "bajo eléctrico"}, {"bass", "bajo"}, {"double bass", "contrabajo"},
        {"drums (drum set)", "batería"}, {"drums", "batería"}, {"drum machine", "caja de ritmos"},
        {"percussion", "percusión"}, {"piano", "piano"}, {"keyboard", "teclados"}, {"keyboards", "teclados"},
        {"organ", "órgano"}, {"hammond organ", "órgano Hammond"}, {"synthesizer", "sintetizador"},
        {"violin", "violín"}, {"viola", "viola"}, {"cello", "violonchelo"}, {"strings", "cuerdas"},
        {"trumpet", "trompeta"}, {"trombone", "trombón"}, {"saxophone", "saxofón"},
        {"tenor saxophone", "saxo tenor"}, {"alto saxophone", "saxo alto"}, {"flute", "flauta"},
        {"clarinet", "clarinete"}, {"harmonica", "armónica"}, {"horn", "trompa"}, {"french horn", "trompa"},
        {"harp", "arpa"}, {"mandolin", "mandolina"}, {"banjo", "banjo"}, {"ukulele", "ukelele"},
        {"lead vocals", "voz principal"}, {"background vocals", "coros"}, {"choir vocals", "coro"},
        {"vocal", "voz"}, {"vocals", "voz"}, {"spoken vocals", "voz hablada"},
        {"rhythm guitar", "guitarra rítmica"}, {"lead guitar", "guitarra solista"},
        {"slide guitar", "guitarra slide"}, {"pedal steel guitar", "pedal steel"},
        {"tambourine", "pandereta"}, {"timpani", "timbales"}, {"vibraphone", "vibráfono"},
        {"glockenspiel", "glockenspiel"}, {"sampler", "sampler"}, {"turntables", "platos"},
        {"orchestra", "orquesta"}, {"string quartet", "cuarteto de cuerda"}, {"handclaps", "palmas"},
        {"cajón", "cajón"}, {"spanish guitar", "guitarra española"},
        {"classical guitar", "guitarra clásica"}, {"bongos", "bongós"}, {"congas", "congas"}};
    return table;
}

// For a single name, translated at once, unlike instrumentLabel, which leaves the text key. An
// unknown name comes back as given.
std::string instrumentName(const std::string& name) {
    const auto& table = instruments();
    const auto it = table.find(lowered(name));
    return it == table.end() ? name : Loc::translate(it->second);
}

// Translates piece by piece, because only the single names are text keys, not their combinations:
// "batería, coros" is looked up as "batería" and "coros" and joined again. A label without a comma
// is one piece.
std::string shown(const std::string& label) {
    std::string out;
    size_t from = 0;
    while (true) {
        const size_t comma = label.find(", ", from);
        if (!out.empty()) out += ", ";
        out += Loc::translate(label.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) return out;
        from = comma + 2;
    }
}

// Release relations go in first, as position 0, then each track's. Afterwards the track lists are
// put in their final form and the credits sorted.
std::vector<Credit> gather(const Json& release) {
    Gathering g;
    for (const Json* relation : InfoJson::objects(release, "relations")) g.add(*relation, 0);
    int position = 0;
    for (const Json* medium : InfoJson::objects(release, "media"))
        for (const Json* track : InfoJson::objects(*medium, "tracks")) {
            // Counts on across discs: after a first disc of 10 tracks, the second starts at 11. It
            // has to come before the recording check, so that a track without one still uses up
            // its number.
            ++position;
            const Json* recording = InfoJson::member(*track, "recording", Json::value_t::object);
            if (!recording) continue;
            for (const Json* relation : InfoJson::objects(*recording, "relations")) {
                const Json* work = InfoJson::member(*relation, "work", Json::value_t::object);
                // Composers and lyricists hang on the work, not on the recording, so a work's own
                // relations are read in its place and credited to this track.
                if (text(*relation, "target-type") == std::optional<std::string>("work") && work) {
                    for (const Json* workRelation : InfoJson::objects(*work, "relations")) g.add(*workRelation, position);
                } else {
                    g.add(*relation, position);
                }
            }
        }

    const auto total = size_t(position);
    for (Credit& credit : g.credits) {
        // Positions are held once each, so a list as long as the release covers every track: 10
        // positions out of 10 become the whole album. With a single track that proves nothing, and
        // the credit keeps its track 1.
        const bool whole = std::find(credit.tracks.begin(), credit.tracks.end(), -1) != credit.tracks.end() ||
                           (total >= 2 && credit.tracks.size() == total);
        // An empty list is the form in which a Credit says whole album, so the -1 mark never
        // leaves this function.
        if (whole) credit.tracks.clear();
        std::sort(credit.tracks.begin(), credit.tracks.end());
    }
    const std::string names[3] = {"Intérpretes", "Composición", "Producción"};
    // Within a group, whole-album credits come first, then those with more tracks, then by name.
    // The empty list needs its own test, since by size alone it would come last.
    std::stable_sort(g.credits.begin(), g.credits.end(), [&names](const Credit& a, const Credit& b) {
        const int ra = groupRank(a.group, names), rb = groupRank(b.group, names);
        if (ra != rb) return ra < rb;
        if (a.tracks.empty() != b.tracks.empty()) return a.tracks.empty();
        if (a.tracks.size() != b.tracks.size()) return a.tracks.size() > b.tracks.size();
        return a.name < b.name;
    });
    // A member of a local is not moved implicitly on return, so without the move the list would be
    // copied.
    return std::move(g.credits);
}

}  // namespace quavel::CreditsBuilder
