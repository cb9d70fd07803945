// The library-sharing routes with curl as the other computer: the 503 before
// a library exists, revisions, the track list, the listening state, and what
// a peer may change (only paths the library knows).

#include <gtest/gtest.h>

#include <QTest>

#include "Library/Library.h"
#include "Remote/RemoteHarness.h"
#include "Stores/ListeningLog.h"
#include "Stores/PlayStats.h"
#include "Stores/PlaylistStore.h"
#include "support/Tools.h"

namespace quavel {
namespace {

using namespace quavel::test;

// Runs each test against a server with one paired device and no library. A test that needs a
// library calls makeLibrary() itself, which leaves the state before it testable too.
class RemoteSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness = std::make_unique<RemoteHarness>(0, [this](RemoteServer::Options& o) {
            // The server gets a function, not a pointer, and the function reads the member when it
            // is called. It gives null at first and the library once makeLibrary() has run,
            // without a restart of the server.
            o.syncLibrary = [this] { return library.get(); };
        });
        harness->start();
        token = harness->pair();
        // A fatal failure in SetUp skips the test body, so no test runs with an empty cookie.
        ASSERT_FALSE(token.empty());
    }
    // Fills a library from a list of tracks instead of a folder; the files need not exist. The
    // tracks may appear only after the event loop has run, hence the wait. A failed assertion here
    // leaves just this function, not the calling test.
    void makeLibrary() {
        library = std::make_unique<Library>();
        library->useRemote("Estudio");
        std::vector<Track> tracks;
        for (const char* path : {"/música/a/01 Uno.flac", "/música/a/02 Dos.flac"}) {
            Track t;
            t.path = path;
            t.title = path;
            tracks.push_back(t);
        }
        library->applyRemote(tracks);
        ASSERT_TRUE(QTest::qWaitFor([&] { return library->tracks().size() == 2; }, 5000));
    }
    // Status and body of one request.
    std::pair<int, std::string> call(const std::string& method, const std::string& path, const std::string& body = {}) {
        std::vector<std::string> args = {"-sS", "-i", "-X", method, "-H", "Cookie: quavel_remote=" + token};
        // An empty body leaves out the data options and the content type, so the request carries
        // no body at all.
        if (!body.empty()) args.insert(args.end(), {"-H", "Content-Type: application/json", "--data-binary", body});
        args.push_back("http://127.0.0.1:" + std::to_string(harness->port()) + path);
        const ToolResult r = runToolServing("curl", args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // curl prints the head before the body because of -i. Without a blank line the body is
        // returned empty.
        const size_t split = r.out.find("\r\n\r\n");
        return {statusOf(r.out), split == std::string::npos ? "" : r.out.substr(split + 4)};
    }
    // The expected status is 200 unless given, so calls that ignore the result still check that
    // the request was accepted. Text that is not JSON comes back as a null value.
    Json json(const std::string& method, const std::string& path, const std::string& body = {}, int status = 200) {
        const auto [code, text] = call(method, path, body);
        EXPECT_EQ(code, status) << method << " " << path << " " << text;
        return parseJson(text).value_or(Json());
    }
    int64_t stateRevision() { return json("GET", "/sync/revision")["state"].get<int64_t>(); }

    // Declared before the harness on purpose or not, the order matters: members are destroyed in
    // reverse, so the server that reads the library goes first.
    std::unique_ptr<Library> library;
    std::unique_ptr<RemoteHarness> harness;
    std::string token;
    const std::string one = "/música/a/01 Uno.flac";
    // A path that exists on a usual Linux system but is not in the library: the library decides,
    // not the disk.
    const std::string stranger = "/etc/passwd";
};

TEST_F(RemoteSyncTest, NoLibraryYetAnswers503EvenForUnknownRoutes) {
    // The middle path exists in no state of the server, yet gets 503: the missing library is
    // noticed before the route is looked up.
    for (const char* path : {"/sync/access", "/sync/nothing", "/sync/revision"})
        EXPECT_EQ(json("GET", path, {}, 503)["error"], "La biblioteca aún no está lista") << path;
}

TEST_F(RemoteSyncTest, RevisionTracksAndRoutesThatDoNotExist) {
    makeLibrary();
    const Json revision = json("GET", "/sync/revision");
    EXPECT_EQ(revision["library"], library->revision());
    EXPECT_TRUE(revision["state"].is_number_integer());
    EXPECT_FALSE(revision["name"].get<std::string>().empty());

    // The raw text is searched because parsing would turn "\/" back into "/" and hide how the path
    // was written.
    const auto [code, text] = call("GET", "/sync/tracks");
    EXPECT_EQ(code, 200);
    EXPECT_NE(text.find(R"("path":"\/música\/a\/01 Uno.flac")"), std::string::npos);  // "/" written "\/"
    const Json tracks = parseJson(text).value_or(Json());
    EXPECT_EQ(tracks["revision"], library->revision());
    ASSERT_EQ(tracks["tracks"].size(), 2u);
    EXPECT_EQ(tracks["tracks"][0]["path"], one);

    // A known path with the wrong method counts as unknown: revision is read with GET, and
    // favorite is changed with POST.
    EXPECT_EQ(json("POST", "/sync/revision", "{}", 404)["error"], "Ruta desconocida");
    EXPECT_EQ(json("GET", "/sync/favorite", {}, 404)["error"], "Ruta desconocida");
    // The same 404 but with another text: this route exists, and the feature behind it is off.
    EXPECT_EQ(json("GET", "/sync/access", {}, 404)["error"], "Acceso fuera de casa desactivado");
}

TEST_F(RemoteSyncTest, FavouritesAndPlaysKeepOnlyPathsTheLibraryKnows) {
    makeLibrary();
    // The store is shared by the whole process, so what one test leaves behind is there for the
    // next. Counts are therefore compared with a value taken beforehand.
    PlayStats& stats = PlayStats::shared();
    // A known and an unknown path together: the unknown one is dropped without spoiling the other,
    // and the reply is still ok.
    const Json body = {{"paths", {one, stranger}}};
    EXPECT_EQ(json("POST", "/sync/favorite", body.dump()), Json({{"ok", true}}));
    EXPECT_TRUE(stats.isFavorite(one));
    EXPECT_FALSE(stats.isFavorite(stranger));
    const int64_t before = stateRevision();
    json("POST", "/sync/favorite", "");  // nothing to change, still a published change
    EXPECT_GT(stateRevision(), before);
    // With "on" false the paths are taken out of the favourites; the request above left it out and
    // added them.
    json("POST", "/sync/favorite", Json({{"paths", {one}}, {"on", false}}).dump());
    EXPECT_FALSE(stats.isFavorite(one));

    const int64_t plays = stats.playCount(one);
    json("POST", "/sync/play", Json({{"path", one}}).dump());
    // An unknown path and a path that is not a string are both answered with 200 and change
    // nothing, so three requests add up to one play.
    json("POST", "/sync/play", Json({{"path", stranger}}).dump());
    json("POST", "/sync/play", Json({{"path", 5}}).dump());
    EXPECT_EQ(stats.playCount(one), plays + 1);
    EXPECT_EQ(stats.playCount(stranger), 0);
    // A play is one path: a body the size of a library is refused unread.
    EXPECT_EQ(call("POST", "/sync/play", Json({{"path", std::string(70000, 'x')}}).dump()).first, 400);
}

TEST_F(RemoteSyncTest, ListensAdvanceTheRevisionButNotTheStateReplys) {
    makeLibrary();
    // Both revisions are read before the first listen: the one that /sync/revision reports and the
    // one inside the state reply, which behave differently below.
    const int64_t revision = stateRevision();
    const Json state = json("GET", "/sync/state");
    const size_t listens = ListeningLog::shared().events().size();
    json("POST", "/sync/listen", Json({{"path", one}, {"start", 1.7e9}, {"seconds", 42}}).dump());
    json("POST", "/sync/listen", Json({{"path", stranger}, {"start", 1.7e9}, {"seconds", 42}}).dump());
    // No start and no seconds: the request is accepted, but no listen is logged.
    json("POST", "/sync/listen", Json({{"path", one}}).dump());
    EXPECT_EQ(ListeningLog::shared().events().size(), listens + 1);
    // Exactly one step for three requests, so the two ignored ones do not announce a change.
    EXPECT_EQ(stateRevision(), revision + 1);
    const Json after = json("GET", "/sync/state");
    EXPECT_EQ(after["revision"], state["revision"]);
    // The list already holds the new listen although the revision beside it stayed the same, so
    // that number cannot be used to tell whether listens were added.
    EXPECT_EQ(after["listens"].size(), listens + 1);
    EXPECT_EQ(after["listens"].back()["seconds"], 42);
    // The kinds must hold for empty stores too: an empty list is an array and an empty map is an
    // object, not null.
    for (const char* key : {"favorites", "playlists"}) EXPECT_TRUE(after[key].is_array()) << key;
    for (const char* key : {"plays", "lastPlayed"}) EXPECT_TRUE(after[key].is_object()) << key;
}

TEST_F(RemoteSyncTest, PlaylistsAreReplacedWholeOrNotAtAll) {
    makeLibrary();
    PlaylistStore& store = PlaylistStore::shared();
    store.create("Domingo", {one});
    ASSERT_FALSE(store.lists().empty());
    // Valid JSON without the "playlists" key is refused like text that is not JSON. Taking it for
    // an empty list would delete everything.
    EXPECT_EQ(json("POST", "/sync/playlists", R"({"lists": []})", 400)["error"], "Listas no válidas");
    EXPECT_EQ(json("POST", "/sync/playlists", "not json", 400)["error"], "Listas no válidas");
    EXPECT_FALSE(store.lists().empty());

    // The inner braces make an array of one playlist, in the form the store itself writes.
    const Json sent = {{"playlists", {playlistToJson(store.lists().front())}}};
    json("POST", "/sync/playlists", sent.dump());
    // One list and not two: what is sent replaces the stored lists and is not added to them.
    ASSERT_EQ(store.lists().size(), 1u);
    EXPECT_EQ(store.lists().front().name, "Domingo");
    // Here the key is present and its array is empty, which is a valid request to remove all the
    // lists.
    json("POST", "/sync/playlists", R"({"playlists": []})");
    EXPECT_TRUE(store.lists().empty());
}

}  // namespace
}  // namespace quavel
