// Everything the local API writes speaks the session's language: in an
// English session, a table of requests covering every route, its refusals
// and the server's own errors is sent with curl to the real server over the
// real player and library, and no text of any reply (nor of the server's log)
// may be a Spanish text of the English table or hold a word only Spanish uses.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <mutex>

#include "API/APIContext.h"
#include "API/LocalAPI.h"
#include "App/OwnLibrary.h"
#include "Platform/Json.h"
#include "Player/PlayerHarness.h"
#include "support/LanguageWords.h"
#include "support/Loopback.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

namespace quavel {
namespace {

// One row of the request table. The name labels the request in failure messages and marks where
// each collected text came from.
struct Request {
    const char* name;
    const char* method;
    std::string target;
    std::string body;  // sent as it stands when not empty
    // False leaves the Authorization header out, to draw the refusal of a request without a token.
    bool token = true;
    std::vector<std::string> headers = {};
};

// Every text value of a reply, wherever it sits.
void collect(const Json& value, const std::string& where, std::vector<std::pair<std::string, std::string>>& into) {
    // Walks the reply depth first. Iterating an object yields its values, so keys are not
    // collected as texts; numbers, booleans and nulls are passed over.
    if (value.is_string()) into.emplace_back(value.get<std::string>(), where);
    if (value.is_array() || value.is_object())
        for (const auto& item : value) collect(item, where, into);
}

// Runs in two stages: every request is sent and its texts are gathered, then all texts are checked
// together. A transport failure ends the test at once, while a language failure is only recorded,
// so one run lists all the offending texts.
TEST(APILanguage, EveryReplyOfAnEnglishSessionIsInEnglish) {
    // Declared first, so the language is set before the player, library and server are built and
    // is released after they are destroyed.
    test::ScopedLanguage english("en");
    test::PlayerHarness harness;
    harness.backend.add(test::device("hw:CARD=X,DEV=0", "USB DAC"));
    // The output request further down picks this device by its name, "Line Out".
    harness.backend.add(test::device("hw:CARD=Y,DEV=0", "Line Out"));
    Player& player = harness.start();
    test::OwnLibrary own;
    const std::string music = test::makeTempDir("music");
    // The search, artist and play requests below look for these tags, so changing one here means
    // changing the requests and the list of exempt names too.
    test::makeSettledFlac(music + "/Lux/Norte/01.flac",
                          {"TITLE=Winter", "ARTIST=Ana Lux", "ALBUM=Norte", "TRACKNUMBER=1", "DATE=2001"});
    own.library.addFolder(music);
    // Waits for the track as well as for the end of the scan: the next line takes front(), which
    // needs a library that is not empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !own.library.isScanning() && own.library.tracks().size() == 1; }, 20000));
    // The id is given by the library at run time, so the bodies that play or add this track are
    // put together from it.
    const std::string trackID = std::to_string(own.library.tracks().front().id);

    // Guards logLines, which the server's log callback appends to. Both are declared before the
    // server because the callback holds them by reference and must not outlive them.
    std::mutex mutex;
    std::vector<std::string> logLines;
    LocalAPI::Options options;
    options.firstPort = test::freeLoopbackPort();
    ASSERT_NE(options.firstPort, 0);
    options.infoPath = test::makeTempDir("support") + "/Quavel/api.json";
    options.log = [&](const std::string& line) {
        std::lock_guard lock(mutex);
        logLines.push_back(line);
    };
    LocalAPI api(std::move(options));
    api.start(&player, &own.library);
    // The requests' address is built from port(), so none can be sent while it is still 0.
    ASSERT_TRUE(QTest::qWaitFor([&] { return api.port() != 0; }, 10000));

    // In this order: each request starts from the state the one before left.
    const std::vector<Request> requests = {
        {"no token", "GET", "/v1/ping", "", false},
        {"chunked body", "POST", "/v1/control", R"({"action":"next"})", true, {"Transfer-Encoding: chunked"}},
        {"length not a number", "POST", "/v1/favorite", "{}", true, {"Content-Length: 5x"}},
        {"header block too large", "GET", "/v1/ping", "", true, {"X-Pad: " + std::string(70'000, 'x')}},
        {"body not an object", "POST", "/v1/control", "[1]"},
        {"unknown route", "GET", "/v1/nada", ""},
        {"status", "GET", "/v1/status", ""},
        {"library", "GET", "/v1/library", ""},
        {"artists", "GET", "/v1/artists", ""},
        {"albums", "GET", "/v1/albums", ""},
        {"search without q", "GET", "/v1/search", ""},
        {"search", "GET", "/v1/search?q=winter", ""},
        {"album unknown", "GET", "/v1/album?id=0", ""},
        {"album without id", "GET", "/v1/album", ""},
        {"outputs", "GET", "/v1/outputs", ""},
        {"output unknown", "POST", "/v1/output", R"({"device":"nada"})"},
        {"output exclusive and rate", "POST", "/v1/output", R"({"exclusive":false,"auto_rate":false})"},
        {"output AirPlay", "POST", "/v1/output", R"({"device":"airplay"})"},
        {"output device", "POST", "/v1/output", R"({"device":"Line Out"})"},
        {"favorite with nothing playing", "POST", "/v1/favorite", "{}"},
        {"favorite unknown track", "POST", "/v1/favorite", R"({"track_id":999999})"},
        {"volume without level", "POST", "/v1/volume", "{}"},
        {"volume down", "POST", "/v1/volume", R"({"level":5})"},
        {"volume rise unconfirmed", "POST", "/v1/volume", R"({"level":90})"},
        {"control unknown action", "POST", "/v1/control", R"({"action":"bailar"})"},
        {"control seek without position", "POST", "/v1/control", R"({"action":"seek"})"},
        {"control repeat without mode", "POST", "/v1/control", R"({"action":"repeat"})"},
        {"control jump outside the queue", "POST", "/v1/control", R"({"action":"jump","index":9})"},
        {"play without a source", "POST", "/v1/play", "{}"},
        {"play unknown album", "POST", "/v1/play", R"({"album_id":"0"})"},
        {"play unknown playlist", "POST", "/v1/play", R"({"playlist":"Nada"})"},
        {"play no match", "POST", "/v1/play", R"({"query":"zzzz"})"},
        {"play smart list", "POST", "/v1/play", R"({"smartlist":"favorites"})"},
        // Queued: a fake engine never starts, and playing now waits for it.
        {"play artist", "POST", "/v1/play", R"({"artist":"Ana Lux","mode":"queue"})"},
        {"play tracks", "POST", "/v1/play", R"({"track_ids":[)" + trackID + R"(],"mode":"queue"})"},
        {"play search", "POST", "/v1/play", R"({"query":"Winter","mode":"queue"})"},
        {"queue", "GET", "/v1/queue", ""},
        {"playlist add without tracks", "POST", "/v1/playlist/add", R"({"playlist":"Nada"})"},
        {"playlist add to none", "POST", "/v1/playlist/add",
         R"({"track_ids":[)" + trackID + R"(],"playlist":"Nada","create":false})"},
        {"playlists", "GET", "/v1/playlists", ""},
    };
    std::vector<std::pair<std::string, std::string>> texts;  // text, where
    int answered = 0;
    for (const Request& r : requests) {
        // -w makes curl write a newline and the status code after the body. Without a fail option
        // curl exits with 0 on a 4xx reply too, so the exit code below tells only whether the
        // exchange itself worked.
        std::vector<std::string> args = {"-sS", "-X", r.method, "-w", "\n%{http_code}"};
        if (r.token) args.insert(args.end(), {"-H", "Authorization: Bearer " + api.token()});
        // A header given with -H takes the place of the one curl would write, which is how the
        // malformed Content-Length gets sent.
        for (const std::string& h : r.headers) args.insert(args.end(), {"-H", h});
        // --data-binary sends the body without altering it, though curl would read one starting
        // with @ as a file name. An empty body leaves the option out, so those requests carry
        // none.
        if (!r.body.empty()) args.insert(args.end(), {"--data-binary", r.body});
        args.push_back("http://127.0.0.1:" + std::to_string(api.port()) + r.target);
        const test::ToolResult result = test::runToolServing("curl", args, 20);
        ASSERT_EQ(result.exitCode, 0) << r.name << ": " << result.err;
        // The last newline is the one -w added, even if the body holds others. For {"ok":true}
        // followed by a newline and 200 the cut is at 11, and the 11 characters before it are the
        // body.
        const size_t cut = result.out.rfind('\n');
        // Refusals must be JSON as well, including those for malformed requests: a reply that does
        // not parse would leave its texts unchecked.
        const auto body = parseJson(result.out.substr(0, cut));
        ASSERT_TRUE(body.has_value()) << r.name << ": " << result.out;
        collect(*body, r.name, texts);
        ++answered;
    }
    ASSERT_EQ(answered, int(requests.size()));
    {
        // The server is still alive here, so the log is read under the same lock its callback
        // takes.
        std::lock_guard lock(mutex);
        for (const std::string& line : logLines) texts.emplace_back(line, "log");
    }

    // The library's and the fixture's own names read alike in both languages.
    const std::set<QString> names{"ana", "lux", "norte", "winter", "nada", "bailar", "zzzz", "usb", "dac", "line", "out"};
    const auto table = test::englishTable();
    // With an empty table the lookup below would find nothing and pass whatever the replies said.
    ASSERT_FALSE(table.empty());
    const test::Dictionaries dictionaries(table, names);
    for (const auto& [text, where] : texts) {
        const QString shown = QString::fromStdString(text);
        // Composes accents before the lookup: an "ó" sent as "o" plus a combining mark would not
        // match a key that holds the single letter.
        const auto it = table.find(shown.normalized(QString::NormalizationForm_C));
        // Compares the whole text with the table's Spanish side. An entry whose two sides are
        // equal is let through, since the text is the same in both languages.
        EXPECT_FALSE(it != table.end() && it->second != it->first)
            << "Spanish in an English session (" << where << "): \"" << text << "\"";
        // Catches what the lookup above cannot: Spanish inside a longer text, such as a message
        // with a name or a number filled in. An empty result means no such word was found.
        EXPECT_EQ(test::Dictionaries::found(dictionaries.spanish, shown), QString())
            << "A Spanish word in an English session (" << where << "): \"" << text << "\"";
    }
    // The texts the issue was found on, as they read now.
    const auto has = [&](const std::string& text) {
        // Looks for an exact, whole text among replies and log lines alike, so rewording one of
        // the messages below means updating it here.
        return std::any_of(texts.begin(), texts.end(), [&](const auto& t) { return t.first == text; });
    };
    // These also show that the expected messages were really collected, which the loop above
    // cannot tell, as it would pass over texts that never arrived.
    EXPECT_TRUE(has("search “Winter”"));
    EXPECT_TRUE(has("Invalid token"));
    EXPECT_TRUE(has("output → Line Out"));
    EXPECT_TRUE(has("id is missing"));
    EXPECT_TRUE(has("No track of the library has track_id 999999"));
    // The context is shared beyond this test, so it is emptied while the player and the library
    // still exist.
    APIContext::shared().clear();
}

}  // namespace
}  // namespace quavel
