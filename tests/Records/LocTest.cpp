/*
 * Exercises Loc from two sides: the pure functions format and chooseLanguage run over tables of
 * inputs, while translate and language run against sources installed for the test. fixedSources
 * builds three callbacks, for the stored setting, the desktop's languages and the English table,
 * and Loc::resetForTesting installs them. That state is global to the process, so the LocSources
 * fixture puts the default sources back after each of its tests. The last test bypasses Loc and
 * reads the compiled-in table from its Qt resource, entry by entry.
 */
#include <gtest/gtest.h>

#include <QFile>

#include <cstdlib>
#include <regex>

#include "Records/Loc.h"
#include "Platform/Json.h"
#include "Platform/Settings.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

using Args = std::vector<std::string>;

struct FormatCase {
    std::string text;
    Args args;
    std::string expected;
};

// A plain %@ takes the next argument from its own counter, while %N$@ picks argument N, counted
// from 1, and leaves that counter alone: "%1$@ %@" with a and b gives "a a". A number past the
// list gives empty text, however long its digits run. Number zero and incomplete forms stay as
// typed.
TEST(LocFormat, Placeholders) {
    const std::vector<FormatCase> cases = {
        {"", {"a"}, ""},
        {"Subida %% de %@", {"5"}, "Subida % de 5"},
        {"%2$@ y %1$@", {"a", "b"}, "b y a"},
        {"%@ %@ %@", {"a"}, "a  "},
        {"%3$@", {"a", "b"}, ""},
        {"%1$@ %@", {"a", "b"}, "a a"},
        {"100%", {"a"}, "100%"},
        {"%d y %@", {"a"}, "%d y a"},
        {"%0$@", {"a"}, "%0$@"},
        {"%00$@", {"a"}, "%00$@"},
        {"%01$@", {"a"}, "a"},
        {"%1$", {"a"}, "%1$"},
        {"%1@", {"a"}, "%1@"},
        {"%12$@", {"a"}, ""},
        {"%99999999999999999999999$@!", {"a"}, "!"},
        {"%%@", {"a"}, "%@"},
        {"%%%@", {"a"}, "%a"},
        {"canción %@ ñ", {"x"}, "canción x ñ"},
        // A combining accent makes "@" part of another character: no placeholder.
        {"%@\u0301", {"a"}, "%@\u0301"},
        {"%\u0301@", {"a"}, "%\u0301@"},
    };
    for (const auto& c : cases) EXPECT_EQ(Loc::format(c.text, c.args), c.expected) << "text: " << c.text;
}

// Formatting starts only when arguments are passed. Without them even "%%" stays doubled, so a
// text holding a literal percent sign reads differently in the two calls.
TEST(LocTranslate, NoArgumentsLeavesPlaceholders) {
    test::ScopedLanguage es("es");
    EXPECT_EQ(Loc::translate("100%%"), "100%%");
    EXPECT_EQ(Loc::translate("Falta %@"), "Falta %@");
    EXPECT_EQ(Loc::translate("Subida %% de %@", {"5"}), "Subida % de 5");
}

TEST(LocLanguage, Choice) {
    struct Case {
        std::optional<std::string> stored;
        std::vector<std::string> desktop;
        std::string expected;
    };
    // A stored value counts only when it is exactly "es" or "en"; "EN", "fr" and the empty text
    // fall through to the desktop list. There the region after "-" or "_" is ignored and the first
    // entry in Spanish or English wins, with English when none matches.
    const std::vector<Case> cases = {
        {"es", {"en-US"}, "es"},
        {"en", {"es-ES"}, "en"},
        {std::nullopt, {"es-MX", "en"}, "es"},
        {"auto", {"es-419"}, "es"},
        {"auto", {"ca"}, "en"},
        {"auto", {"pt-BR"}, "en"},
        {"auto", {"ca", "es-ES"}, "es"},  // the first language the program has
        {"auto", {"es_ES"}, "es"},
        {"auto", {}, "en"},
        {"EN", {"es-ES"}, "es"},
        {"fr", {"es-ES"}, "es"},
        {"", {"es-ES"}, "es"},
        {"Es", {"en-GB"}, "en"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Loc::chooseLanguage(c.stored, c.desktop), c.expected)
            << (c.stored ? *c.stored : "<none>") << " / " << (c.desktop.empty() ? "" : c.desktop[0]);
}

Loc::Sources fixedSources(std::optional<std::string> stored, std::vector<std::string> desktop,
                          std::optional<std::string> table, int* tableReads = nullptr) {
    // The callbacks hold copies of the values, so they outlive this call. Only tableReads is kept
    // as a pointer, so its counter must live for as long as the table can still be read.
    Loc::Sources s;
    s.appLanguage = [stored] { return stored; };
    s.desktopLanguages = [desktop] { return desktop; };
    s.englishTable = [table, tableReads] {
        if (tableReads) ++*tableReads;
        return table;
    };
    return s;
}

class LocSources : public ::testing::Test {
protected:
    // GoogleTest calls this after a failed assertion too, so no fixed sources leak into the next
    // test.
    void TearDown() override { Loc::resetForTesting(Loc::defaultSources()); }
};

TEST_F(LocSources, LanguageComesFromSettingThenDesktop) {
    Loc::resetForTesting(fixedSources(std::nullopt, {"es-MX"}, std::nullopt));
    EXPECT_EQ(Loc::language(), "es");
    Loc::resetForTesting(fixedSources("fr", {"pt-BR"}, std::nullopt));
    EXPECT_EQ(Loc::language(), "en");
}

TEST_F(LocSources, SpanishNeverReadsTheTable) {
    int reads = 0;
    // The table does hold an entry for the text, so a lookup would show both in the result and in
    // the counter.
    Loc::resetForTesting(fixedSources("es", {}, R"({"Hola":"Hello"})", &reads));
    EXPECT_EQ(Loc::translate("Hola"), "Hola");
    EXPECT_EQ(Loc::translate("Hola", {"x"}), "Hola");
    EXPECT_EQ(reads, 0);
}

TEST_F(LocSources, EnglishLooksUpAndFills) {
    int reads = 0;
    Loc::resetForTesting(fixedSources(
        "en", {}, R"({"Hola":"Hello","Falta %@ de %@":"%2$@ is missing %1$@","Canci\u00f3n":"Song"})", &reads));
    EXPECT_EQ(Loc::translate("Hola"), "Hello");
    EXPECT_EQ(Loc::translate("hola"), "hola");  // exact match only
    // The English value swaps the order by position: "a" belongs to %1$@ and "b" to %2$@, whatever
    // their place in the sentence.
    EXPECT_EQ(Loc::translate("Falta %@ de %@", {"a", "b"}), "b is missing a");
    EXPECT_EQ(Loc::translate("Sin entrada"), "Sin entrada");
    // Decomposed "ó" (o + U+0301) finds the precomposed key.
    EXPECT_EQ(Loc::translate("Cancio\u0301n"), "Song");
    EXPECT_EQ(reads, 1);  // read once per process
}

TEST_F(LocSources, BadTableFallsBackToSpanish) {
    // The tables are, in turn, absent, not JSON, an array instead of an object, and an object with
    // one value that is not text. In the last one the good "Hola" entry is ignored as well: one
    // bad value discards the whole table.
    for (const std::optional<std::string>& table :
         {std::optional<std::string>(), std::optional<std::string>("not json"),
          std::optional<std::string>("[\"Hola\"]"), std::optional<std::string>(R"({"Hola":"Hello","Dos":2})")}) {
        Loc::resetForTesting(fixedSources("en", {}, table));
        EXPECT_EQ(Loc::translate("Hola"), "Hola") << (table ? *table : "<missing>");
    }
}

TEST_F(LocSources, SetPreferenceTakesEffectOnlyAfterRelaunch) {
    Settings settings(test::makeTempDir("loc") + "/settings.json");
    // The shared pointer refers to a local object, so it has to be cleared before this function
    // ends.
    Settings::setShared(&settings);
    Loc::resetForTesting(Loc::defaultSources());
    settings.set("appLanguage", Json("es"));
    EXPECT_EQ(Loc::language(), "es");
    Loc::setPreference("en");
    EXPECT_EQ(settings.string("appLanguage"), std::optional<std::string>("en"));
    // The settings already hold "en" here, yet the answer stays the same: the language is kept
    // once chosen and not read again on each call.
    EXPECT_EQ(Loc::language(), "es");
    Loc::resetForTesting(Loc::defaultSources());  // the next launch
    EXPECT_EQ(Loc::language(), "en");
    Settings::setShared(nullptr);
}

// The table compiled into the program: every value a text, and no English text
// refers to a value its Spanish key does not carry (it would show nothing).
TEST(EnglishTable, EntriesAreWellFormed) {
    QFile file(QStringLiteral(":/en.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Json table = Json::parse(file.readAll().toStdString());
    ASSERT_TRUE(table.is_object());
    EXPECT_EQ(table.value("Artista desconocido", ""), "Unknown artist");
    const std::regex positional("%([0-9]+)\\$@");
    for (const auto& [key, value] : table.items()) {
        ASSERT_TRUE(value.is_string()) << key;
        size_t values = 0;
        // Steps over "%%" as a pair, so the "@" in "%%@" is not taken for a placeholder. Writing
        // the bound as i + 1 < size() keeps the lookahead inside the text and, unlike size() - 1,
        // does not wrap around on an empty key.
        for (size_t i = 0; i + 1 < key.size(); ++i) {
            if (key[i] == '%' && key[i + 1] == '%') ++i;
            else if (key[i] == '%' && key[i + 1] == '@') ++values;
        }
        const std::string english = value.get<std::string>();
        size_t sequential = 0;
        for (size_t i = 0; i + 1 < english.size(); ++i) {
            if (english[i] == '%' && english[i + 1] == '%') ++i;
            else if (english[i] == '%' && english[i + 1] == '@') ++sequential;
        }
        // Using fewer values than the key carries is allowed; one more would be filled with empty
        // text.
        EXPECT_LE(sequential, values) << key;
        // Positions count from 1, so the number may equal the count: with two %@ in the key, %2$@
        // passes and %3$@ fails.
        for (std::sregex_iterator it(english.begin(), english.end(), positional), end; it != end; ++it)
            EXPECT_LE(std::stoul((*it)[1].str()), values) << key;
        // English quotes “…”, not the Spanish «…».
        EXPECT_EQ(english.find("\u00ab"), std::string::npos) << key;
        EXPECT_EQ(english.find("\u00bb"), std::string::npos) << key;
    }
}

}  // namespace
}  // namespace quavel
