/*
 * Picks the language of the run and turns the Spanish source texts into what the user reads.
 * translate() takes the English entries from table(), which first asks language(); each of the two
 * is computed on first use from the functions in Sources and kept in the current State. The text
 * found, or the key itself, then passes through format() when there are arguments. setSources()
 * installs a fresh State, so language and table are computed again from the new sources.
 */
#include "Records/Loc.h"

#include <QFile>
#include <QLocale>
#include <QString>

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "Platform/Json.h"
#include "Platform/Settings.h"
#include "Platform/Unicode.h"
#include "Platform/Utf8.h"
#include "Records/CanonicalText.h"
#include "Records/LocKeys.h"

namespace quavel::Loc {

namespace {

// One set of sources with the values computed from it. The flags are separate because loading the
// table calls language(): entering the same once_flag again from inside its own call would
// deadlock.
struct State {
    Sources sources;
    std::once_flag languageOnce;
    std::string language;
    std::once_flag tableOnce;
    std::unordered_map<std::string, std::string> table;  // keys in NFC
};

// Replaced states are never freed: references handed out by language() stay valid.
std::atomic<State*>& current() {
    static std::atomic<State*> state{new State{defaultSources(), {}, {}, {}, {}}};
    return state;
}

// The acquire pairs with the release in setSources(), so a thread that sees a new pointer also
// sees the State fully built.
State& state() { return *current().load(std::memory_order_acquire); }

std::string canonicalKey(const std::string& key) { return canonical::form(key); }

const std::unordered_map<std::string, std::string>& table() {
    State& s = state();
    std::call_once(s.tableOnce, [&s] {
        // In Spanish, or when a step below gives up, the table stays empty and translate() falls
        // back to the key. The flag is spent either way, so a failed load is not tried again.
        if (language() != "en" || !s.sources.englishTable) return;
        const std::optional<std::string> text = s.sources.englishTable();
        if (!text) return;
        const std::optional<Json> json = parseJson(*text);
        if (!json || !json->is_object()) return;
        // Filled aside and moved in at the end, so a bad value halfway through cannot leave some
        // texts translated and others not.
        std::unordered_map<std::string, std::string> entries;
        for (const auto& [key, value] : json->items()) {
            if (!value.is_string()) return;  // a malformed table is no table at all
            entries[canonicalKey(key)] = value.get<std::string>();
        }
        s.table = std::move(entries);
    });
    return s.table;
}

// Whether the byte at i is the ASCII character c standing alone as a
// user-perceived character: a following combining mark (or joiner) would make
// it part of a larger character, which is then copied literally.
bool bare(const std::string& text, size_t i, char c) {
    if (i >= text.size() || text[i] != c) return false;
    size_t next = i + 1;
    if (next >= text.size()) return true;
    const int32_t cp = nextCodePoint(text, next);
    return cp < 0 || !Unicode::joinsPrevious(cp);
}

bool bareDigit(const std::string& text, size_t i) {
    return i < text.size() && text[i] >= '0' && text[i] <= '9' && bare(text, i, text[i]);
}

std::vector<std::string> uiLanguages() {
    std::vector<std::string> out;
    for (const QString& name : QLocale::system().uiLanguages()) out.push_back(name.toStdString());
    return out;
}

}  // namespace

Sources defaultSources() {
    // Building the sources reads nothing: the settings, the desktop's languages and the resource
    // are consulted when language() or table() calls these functions.
    Sources sources;
    sources.appLanguage = [] { return LocKeys::appLanguage.stored(Settings::shared()); };
    sources.desktopLanguages = uiLanguages;
    sources.englishTable = []() -> std::optional<std::string> {
        QFile file(QStringLiteral(":/en.json"));
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        return file.readAll().toStdString();
    };
    return sources;
}

void setSources(Sources sources) {
    current().store(new State{std::move(sources), {}, {}, {}, {}}, std::memory_order_release);
}

void resetForTesting(Sources sources) { setSources(std::move(sources)); }

std::string chooseLanguage(const std::optional<std::string>& stored,
                           const std::vector<std::string>& desktopLanguages) {
    if (stored && (*stored == "es" || *stored == "en")) return *stored;
    // The program ships Spanish and English: the first desktop language that
    // is one of them decides, as a bundle's preferred localisation would.
    for (const std::string& entry : desktopLanguages) {
        // Keeps what stands before the first separator: "es-MX" and "es_ES" both give "es", and an
        // entry without one is kept whole. The list "fr-FR", "es-MX", "en-GB" therefore yields
        // "es".
        std::string primary = entry.substr(0, entry.find_first_of("-_"));
        // std::tolower is undefined for negative values other than EOF, hence the cast for bytes
        // above 127.
        for (char& c : primary) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (primary == "es" || primary == "en") return primary;
    }
    return "en";
}

const std::string& language() {
    State& s = state();
    std::call_once(s.languageOnce, [&s] {
        // An unset function counts as no answer, so Sources may be filled in partly.
        std::optional<std::string> stored = s.sources.appLanguage ? s.sources.appLanguage() : std::nullopt;
        std::vector<std::string> desktop;
        if (s.sources.desktopLanguages) desktop = s.sources.desktopLanguages();
        s.language = chooseLanguage(stored, desktop);
    });
    return s.language;
}

std::string translate(const std::string& key, const std::vector<std::string>& args) {
    const auto& entries = table();
    const std::string* text = &key;
    if (!entries.empty()) {
        auto it = entries.find(canonicalKey(key));
        if (it != entries.end()) text = &it->second;
    }
    // Without arguments format() is skipped, so percent signs stay exactly as written, doubled
    // ones included.
    if (args.empty()) return *text;
    return format(*text, args);
}

std::string plural(int64_t n, const std::string& one, const std::string& many, const std::vector<std::string>& args) {
    // Zero and negative counts take `many`.
    return translate(n == 1 ? one : many, args);
}

std::string format(const std::string& text, const std::vector<std::string>& args) {
    std::string out;
    out.reserve(text.size());
    size_t next = 0;  // the sequential argument counter
    size_t i = 0;
    while (i < text.size()) {
        if (!bare(text, i, '%')) {
            out += text[i++];
            continue;
        }
        // Both signs are consumed together, so "%%@" comes out as the plain text "%@" and takes no
        // argument.
        if (bare(text, i + 1, '%')) {
            out += '%';
            i += 2;
            continue;
        }
        if (bare(text, i + 1, '@')) {
            // Numbered placeholders leave this counter alone: "%2$@ %@" with "a" and "b" gives "b
            // a".
            if (next < args.size()) out += args[next];
            ++next;
            i += 2;
            continue;
        }
        size_t j = i + 1;
        uint64_t n = 0;
        bool huge = false;
        while (bareDigit(text, j)) {
            const uint64_t digit = static_cast<uint64_t>(text[j] - '0');
            // Tested before multiplying, so a long number cannot wrap round to a small valid
            // index. Once `huge` is set, the placeholder gives nothing, like one whose argument is
            // missing.
            if (n > (UINT64_MAX - digit) / 10) huge = true;
            else n = n * 10 + digit;
            ++j;
        }
        // Needs at least one digit and a number from 1 up, which also keeps n - 1 from wrapping;
        // "%$@" and "%0$@" fall through and are copied.
        if (j > i + 1 && (n >= 1 || huge) && bare(text, j, '$') && bare(text, j + 1, '@')) {
            if (!huge && n <= args.size()) out += args[n - 1];
            i = j + 2;
            continue;
        }
        // Copies the sign alone and resumes right after it, so in "%5%@" the "%@" is still filled.
        out += '%';
        ++i;
    }
    return out;
}

void setPreference(const std::string& language) { LocKeys::appLanguage.write(Settings::shared(), language); }

}  // namespace quavel::Loc
