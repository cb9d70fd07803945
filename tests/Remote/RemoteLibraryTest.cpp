// The remote library client against a recording fake of the other
// computer's sharing routes on loopback: pairing with the code, which pass
// fetches what, a forgotten pairing versus no answer, what the hooks send
// and how paths travel, disconnecting, and the way out through the
// rendezvous service to a pinned TLS address and back home.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <filesystem>
#include <map>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Engine/LocalCache.h"
#include "Library/ArtworkStore.h"
#include "Library/Library.h"
#include "Platform/AtomicFile.h"
#include "Platform/Clock.h"
#include "Platform/RemotePin.h"
#include "Records/ListenEvent.h"
#include "Records/Track.h"
#include "Remote/RemoteBrowser.h"
#include "Remote/RemoteLibrary.h"
#include "Remote/RemoteLibraryStores.h"
#include "Stores/ListeningLog.h"
#include "Stores/PlayStats.h"
#include "Stores/PlaylistStore.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

using test::LocalHttpServer;

// The other computer: its sharing routes, answering what the test sets.
struct FakeComputer {
    // `http` gets a handler that captures `this`, so requests are answered from this object's
    // fields. With `tls` set the same routes are served over TLS, which the outside test uses.
    explicit FakeComputer(bool tls = false)
        : http([this](const LocalHttpServer::Request& r) { return answer(r); }, tls) {}
    // Runs before the members are destroyed, so an answer still held in `stateReleased.wait` can
    // finish while the mutex and the condition variable exist.
    ~FakeComputer() { releaseState(); }

    // Lets a held /sync/state answer go.
    void releaseState() {
        {
            const std::lock_guard<std::mutex> hold(mutex);
            holdState = false;
        }
        // Notified after the lock is dropped, so a woken handler can take the mutex straight away.
        stateReleased.notify_all();
    }

    // The order of the checks decides what a test sees. `down` beats everything, then /pair is
    // answered without a cookie because no token exists yet, and every other route needs the exact
    // cookie or gets 401. A route not named here, such as /sync/play or /unpair, gets a plain 200,
    // so tests look at what was recorded instead.
    LocalHttpServer::Reply answer(const LocalHttpServer::Request& r) {
        // A `unique_lock` and not a `lock_guard`, because the wait for /sync/state has to give the
        // mutex up while it sleeps.
        std::unique_lock<std::mutex> hold(mutex);
        // Without a query `find` returns npos and `substr` keeps the whole target.
        const std::string path = r.target.substr(0, r.target.find('?'));
        auto json = [](int status, const Json& body) {
            return LocalHttpServer::Reply{LocalHttpServer::response(status, body.dump(), {{"Content-Type", "application/json"}})};
        };
        // "Not answering" is played by a 503 on every route, not by a closed port, so the request
        // is still recorded in `http`.
        if (down) return json(503, {{"error", "fuera"}});
        if (path == "/pair") return LocalHttpServer::Reply{LocalHttpServer::response(pairStatus, pairBody, pairHeaders)};
        if (r.header("Cookie") != "quavel_remote=" + validToken) return json(401, {{"error", "Este dispositivo no está emparejado"}});
        if (path == "/sync/revision") return LocalHttpServer::Reply{LocalHttpServer::response(200, revisionBody)};
        if (path == "/sync/tracks") {
            Json list = Json::array();
            for (const std::string& p : trackPaths) {
                Track t;
                t.path = p;
                t.title = p;
                list.push_back(Json::parse(trackToJson(t).dump()));
            }
            return json(200, {{"revision", 9}, {"tracks", list}});
        }
        if (path == "/sync/state") {
            // The wait frees the mutex, so other routes and the test thread can go on while this
            // reply is held. The predicate is checked again on each wake-up, and when `holdState`
            // is false the call returns at once.
            stateReleased.wait(hold, [this] { return !holdState; });
            return json(200, state);
        }
        // An empty `access` means the other computer offers no way in from outside. The client
        // takes the 404 in its stride: pairing and the first pass still succeed.
        if (path == "/sync/access") return access ? json(200, *access) : json(404, {{"error", "Acceso fuera de casa desactivado"}});
        if (path == "/art") return LocalHttpServer::Reply{LocalHttpServer::response(200, "JPEG")};
        return json(200, {{"ok", true}});
    }
    // Both numbers go into one body under the mutex, so a pass cannot see a new library revision
    // with an old state revision.
    void setRevisions(int64_t library, int64_t stateRev) {
        const std::lock_guard<std::mutex> hold(mutex);
        revisionBody = Json{{"library", library}, {"state", stateRev}, {"name", "Estudio"}}.dump();
    }
    // Method and path of the recorded requests, without the query, so that whole sequences can be
    // compared with a plain list.
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const auto& r : http.requests()) out.push_back(r.method + " " + r.target.substr(0, r.target.find('?')));
        return out;
    }
    // Keeps the full requests for one path, for tests that look at the body, the cookie or the
    // query, or that count how often a route was asked.
    std::vector<LocalHttpServer::Request> named(const std::string& path) const {
        std::vector<LocalHttpServer::Request> out;
        for (const auto& r : http.requests())
            if (r.target.substr(0, r.target.find('?')) == path) out.push_back(r);
        return out;
    }

    // Guards the fields that `answer` reads on behalf of the server. A test that changes one once
    // the client has begun to talk must hold it; `access` is also set without it, but before the
    // first request.
    std::mutex mutex;
    bool down = false;
    std::string validToken = "tok";
    bool holdState = false;  // /sync/state is answered once released
    std::condition_variable stateReleased;
    int pairStatus = 200;
    std::string pairBody = R"({"ok":true})";
    std::vector<std::pair<std::string, std::string>> pairHeaders = {
        {"Set-Cookie", "quavel_remote=tok; Path=/; Max-Age=31536000; HttpOnly; SameSite=Strict"}};
    std::string revisionBody = R"({"library":0,"state":0})";
    std::vector<std::string> trackPaths = {"/música/a/01 Uno.flac", "/música/a/02 Dos.flac"};
    Json state = {{"favorites", {"/música/a/01 Uno.flac"}},
                  {"plays", {{"/música/a/01 Uno.flac", 3}}},
                  {"lastPlayed", {{"/música/a/01 Uno.flac", 1700000000.0}}},
                  {"playlists", Json::array()},
                  {"listens", Json::array()}};
    std::optional<Json> access;
    // Declared last so that it is built after the fields its handler reads and destroyed before
    // them.
    LocalHttpServer http;
};

// Stands in for the network search. `resolve` calls `done` before it returns, with nullopt for a
// name not in `addresses`, and `changed` is kept so that a test can announce names by hand.
struct FakeBrowser : RemoteLibrary::Browser {
    std::map<std::string, RemoteLibrary::Address> addresses;
    std::function<void(std::vector<std::string>)> changed;
    int stops = 0;
    // Shared so that a test can keep a copy and read it after the browser itself has been deleted.
    std::shared_ptr<bool> gone = std::make_shared<bool>(false);  // set as it is destroyed
    ~FakeBrowser() override { *gone = true; }
    void browse(std::function<void(std::vector<std::string>)> c) override { changed = std::move(c); }
    void stop() override { ++stops; }
    void resolve(const std::string& name, std::function<void(std::optional<RemoteLibrary::Address>)> done) override {
        const auto it = addresses.find(name);
        done(it == addresses.end() ? std::nullopt : std::optional(it->second));
    }
};

// Wires a client to a fake home computer, a fake rendezvous service and a fake browser, with real
// stores behind it. Tests change what the fakes answer, run a pass, and then check the client's
// state together with the requests the fakes recorded.
class RemoteLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The client takes the browser over through its options; `browser` here is only a way to
        // reach it and must not be deleted or used once the client has ended it.
        browser = new FakeBrowser;
        browser->addresses["Estudio"] = {"127.0.0.1", home.http.port()};
        client = std::make_unique<RemoteLibrary>(stores.options(browser, rendezvous.url("")));
        client->attach(library.get());
    }
    void TearDown() override {
        // The pin is set through a static function and not on the client, so it is cleared here to
        // keep one test's certificate from reaching the next.
        RemotePin::set(std::nullopt);
        client.reset();
    }
    // Returns whether the client ended up paired, not whether the call finished. `qWaitFor` keeps
    // the event loop running, which lets the completion callback arrive. The space in the default
    // code is deliberate: the request must carry only the digits.
    bool pair(const std::string& code = "123 456") {
        bool over = false;
        client->pair({"Estudio"}, code, [&] { over = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return over; }, 10000));
        return client->isActive();
    }
    // Runs one pass and waits for its end.
    void passNow(bool tracks = false) {
        client->refreshNow(tracks);
        // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !client->syncing(); }, 10000));
    }
    // Pairing is over before the first pass is, so this also waits for that pass. Tests that count
    // requests or change the fake's answers start from here, with nothing still in flight.
    bool paired() {
        if (!pair()) return false;
        return QTest::qWaitFor([&] { return !client->syncing(); }, 10000);
    }

    test::RemoteLibraryStores stores;
    // This and the store references below are bound to members of `stores`, which therefore has to
    // be declared before them.
    ManualClock& clock = stores.clock;
    const std::string& dir = stores.dir;
    FakeComputer home;
    // Gives the same reply whatever is asked, so a test checks the recorded target to know that
    // the right id was looked up. By default it knows no address and says 404.
    LocalHttpServer rendezvous{[this](const LocalHttpServer::Request& r) {
        const std::lock_guard<std::mutex> hold(lookupMutex);
        return LocalHttpServer::Reply{LocalHttpServer::response(lookupStatus, lookupBody)};
    }};
    std::mutex lookupMutex;
    int lookupStatus = 404;
    std::string lookupBody = "{}";
    FakeBrowser* browser = nullptr;
    std::unique_ptr<LocalCache>& cache = stores.cache;
    std::unique_ptr<ArtworkStore>& artwork = stores.artwork;
    std::unique_ptr<PlayStats>& stats = stores.stats;
    std::unique_ptr<PlaylistStore>& playlists = stores.playlists;
    std::unique_ptr<ListeningLog>& log = stores.log;
    std::unique_ptr<Library>& library = stores.library;
    // Declared last, so it would go before the fakes and stores it talks to even without the reset
    // in `TearDown`.
    std::unique_ptr<RemoteLibrary> client;
};

TEST_F(RemoteLibraryTest, PairsWithTheCodeAndTheFirstPassFetchesEverything) {
    ASSERT_TRUE(paired()) << client->lastError().value_or("");
    const auto pairs = home.named("/pair");
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(parseJson(pairs[0].body), (Json{{"code", "123456"}, {"name", "Este"}, {"kind", "computer"}}));

    const RemoteLibrary::Server& server = *client->server();
    EXPECT_EQ(server.name, "Estudio");
    EXPECT_EQ(server.host, "127.0.0.1");
    EXPECT_EQ(server.port, home.http.port());
    EXPECT_EQ(server.token, "tok");
    struct stat file {};
    ASSERT_EQ(::stat((dir + "/remote-library.json").c_str(), &file), 0);
    // The file holds the access token, so only its owner may read or write it. The mask drops the
    // file type bits that `st_mode` also carries.
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(client->storedServer(), server);

    // Revision 0 for both, yet everything comes: nothing was seen before.
    EXPECT_EQ(home.paths(), (std::vector<std::string>{"POST /pair", "GET /sync/revision", "GET /sync/tracks",
                                                      "GET /sync/state", "GET /sync/access"}));
    EXPECT_TRUE(client->online());
    EXPECT_EQ(library->remoteName(), "Estudio");
    // The tracks may reach the library a little after the pass has ended, hence a wait and not a
    // direct check.
    EXPECT_TRUE(QTest::qWaitFor([&] { return library->tracks().size() == 2; }, 5000));
    EXPECT_TRUE(stats->mirroring());
    EXPECT_EQ(stats->copyStore().plays.at("/música/a/01 Uno.flac"), 3);
    EXPECT_TRUE(playlists->mirroring());
    EXPECT_TRUE(log->mirroring());
    EXPECT_TRUE(client->hooksInstalled());
}

TEST_F(RemoteLibraryTest, APassFetchesOnlyWhatChanged) {
    home.setRevisions(4, 7);
    ASSERT_TRUE(paired());
    // Marks where the requests of pairing and the first pass end. `since` lists everything after
    // that point, so the expected lists grow: one entry after the first pass here, three after the
    // second.
    const size_t before = home.paths().size();
    auto since = [&] {
        const auto all = home.paths();
        return std::vector<std::string>(all.begin() + long(before), all.end());
    };
    passNow();
    EXPECT_EQ(since(), (std::vector<std::string>{"GET /sync/revision"}));
    // Only the state number moves, 7 to 8, so the tracks must not be fetched again.
    home.setRevisions(4, 8);
    passNow();
    EXPECT_EQ(since(), (std::vector<std::string>{"GET /sync/revision", "GET /sync/revision", "GET /sync/state"}));
    home.setRevisions(5, 8);
    passNow();
    EXPECT_EQ(since().back(), "GET /sync/tracks");
    // A full pass asks for both whatever the revisions.
    const size_t mark = since().size();
    passNow(true);
    const auto full = since();
    // `mark` skips the earlier passes, leaving just the three requests of the full one, made
    // although the revisions are still 5 and 8.
    EXPECT_EQ(std::vector<std::string>(full.begin() + long(mark), full.end()),
              (std::vector<std::string>{"GET /sync/revision", "GET /sync/tracks", "GET /sync/state"}));
    // A reply without "library" counts as 0: fetched once, then no more.
    {
        const std::lock_guard<std::mutex> hold(home.mutex);
        home.revisionBody = R"({"state":8})";
    }
    passNow();
    passNow();
    const auto all = since();
    // The first of the two passes compares the missing number, read as 0, with the 5 seen before
    // and fetches the tracks; the second compares 0 with 0 and does not. The + 3 steps over the
    // full pass, which fetched them too.
    EXPECT_EQ(std::count(all.begin() + long(mark) + 3, all.end(), "GET /sync/tracks"), 1);
    // Every request carried the cookie.
    for (const auto& r : home.http.requests())
        if (r.target != "/pair") { EXPECT_EQ(r.header("Cookie"), "quavel_remote=tok") << r.target; }
}

TEST_F(RemoteLibraryTest, AForgottenPairingIsNotANoAnswer) {
    ASSERT_TRUE(paired());
    // The other computer forgot this one: 401, and no look outside.
    {
        const std::lock_guard<std::mutex> hold(home.mutex);
        // The client still sends "tok", so the cookie check now turns it away with 401.
        home.validToken = "another";
    }
    passNow();
    EXPECT_FALSE(client->online());
    EXPECT_EQ(client->lastError(), "«Estudio» ha olvidado este ordenador. Vuelve a emparejarlo.");
    EXPECT_EQ(rendezvous.requests().size(), 0u);

    // Nobody answers at all, and no outside address is known.
    {
        const std::lock_guard<std::mutex> hold(home.mutex);
        // `down` is tested before the cookie, so although the token is still wrong the client now
        // gets 503 and has to report silence, not a forgotten pairing.
        home.down = true;
    }
    passNow();
    EXPECT_EQ(client->lastError(),
              "«Estudio» no responde. ¿Está encendido, con Quavel abierta y el mando activado?");
    EXPECT_FALSE(client->online());
    EXPECT_TRUE(client->isActive());  // still paired: it may answer later
}

TEST_F(RemoteLibraryTest, APassStillWaitingWhenTheUserLeavesChangesNothingAfterwards) {
    ASSERT_TRUE(paired());
    // Leaving first turns mirroring off, so if it is on at the end only the late reply can have
    // done it.
    client->disconnect();
    ASSERT_FALSE(stats->mirroring());
    const size_t asked = home.named("/sync/state").size();
    {
        const std::lock_guard<std::mutex> hold(home.mutex);
        home.holdState = true;
    }
    // `pair()` and not `paired()`: the pass cannot end while the state reply is held, so waiting
    // for it would time out.
    ASSERT_TRUE(pair());
    // Once the request has been recorded, the pass is known to be waiting for that reply when the
    // client disconnects below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return home.named("/sync/state").size() > asked; }, 5000));
    client->disconnect();  // the state reply is still on its way
    home.releaseState();
    client->sync();                        // the late reply has arrived
    QCoreApplication::sendPostedEvents();  // and been handled
    EXPECT_FALSE(stats->mirroring());
    EXPECT_FALSE(playlists->mirroring());
    EXPECT_FALSE(log->mirroring());
    EXPECT_FALSE(client->syncing());
    EXPECT_EQ(client->lastError(), std::nullopt);
    EXPECT_EQ(library->remoteName(), std::nullopt);
}

TEST_F(RemoteLibraryTest, AServerThatCameBackOnAnotherPortIsFoundByItsName) {
    ASSERT_TRUE(paired());
    // Accepts the same default token, as the same computer would after a restart, so no new
    // pairing is needed.
    FakeComputer moved;
    browser->addresses["Estudio"] = {"127.0.0.1", moved.http.port()};
    {
        const std::lock_guard<std::mutex> hold(home.mutex);
        home.down = true;
    }
    client->refreshNow(false);
    // Both fakes report revision 0 for everything, and still the state is fetched from the new
    // port: what was seen at the old address does not count at the new one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return moved.named("/sync/state").size() == 1; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client->syncing(); }, 10000));
    EXPECT_EQ(client->server()->port, moved.http.port());
    EXPECT_EQ(client->storedServer()->port, moved.http.port());
    EXPECT_TRUE(client->online());
    EXPECT_EQ(rendezvous.requests().size(), 0u);
}

TEST_F(RemoteLibraryTest, PairingFailuresSayWhy) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string error;
    };
    // In the last case `quavel_remote=tok` comes after the first semicolon, where Set-Cookie holds
    // attributes. The cookie's name is `other`, so no token may be taken from it.
    const std::vector<Case> cases = {
        {"the server's reason", 403, R"({"error":"Código incorrecto"})", {}, "Código incorrecto"},
        {"no reason", 500, "{}", {}, "No se pudo emparejar (500)."},
        {"no cookie", 200, "{}", {}, "El otro ordenador no ha devuelto la llave de acceso."},
        {"an empty cookie", 200, "{}", {{"Set-Cookie", "quavel_remote=; Path=/"}},
         "El otro ordenador no ha devuelto la llave de acceso."},
        {"another cookie first", 200, "{}", {{"Set-Cookie", "other=1; quavel_remote=tok"}},
         "El otro ordenador no ha devuelto la llave de acceso."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            const std::lock_guard<std::mutex> hold(home.mutex);
            home.pairStatus = c.status;
            home.pairBody = c.body;
            home.pairHeaders = c.headers;
        }
        EXPECT_FALSE(pair());
        EXPECT_EQ(client->lastError(), c.error);
        // A failed pairing must leave nothing on disk that a later start could load as a paired
        // server.
        EXPECT_FALSE(std::filesystem::exists(dir + "/remote-library.json"));
        EXPECT_EQ(library->remoteName(), std::nullopt);
    }
    // Nothing answers at the address: a sentence for the user, what the connection said after it.
    browser->addresses["Estudio"] = {"127.0.0.1", 9};
    EXPECT_FALSE(pair());
    const std::string said = client->lastError().value_or("");
    // `rfind` with position 0 only matches at the start, so this checks the fixed sentence. What
    // follows in brackets depends on the system's connection error and is not compared.
    EXPECT_EQ(said.rfind("No se pudo conectar con «Estudio». Comprueba que Quavel está abierto en ese ordenador y que "
                         "los dos están en la misma red. (",
                         0),
              0u)
        << said;
    EXPECT_EQ(said.back(), ')');
    // With no entry, `resolve` reports nullopt, which must give a different message from an
    // address that refuses the connection.
    browser->addresses.clear();
    EXPECT_FALSE(pair());
    EXPECT_EQ(client->lastError(), "No encuentro «Estudio» en la red.");
}

TEST_F(RemoteLibraryTest, TheHooksSendChangesAndFetchFilesAndCoversThere) {
    ASSERT_TRUE(paired());
    // Holds the characters that break an unescaped query: `#` would start a fragment, `&` would
    // end the value and `+` can be read as a space. The space and the accented letters need
    // escaping as well.
    const std::string odd = "/música/a b/#1 & 2+3 ü.flac";
    stats->recordPlay(odd);
    stats->setFavorite({odd}, true);
    log->add(ListenEvent{odd, 1700000000.0, 42.0});
    const Playlist made = playlists->create("Viaje", {odd});
    // The hooks send on their own time, so each route is waited for; the order in which the four
    // arrive is not checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return home.named("/sync/playlists").size() == 1; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return home.named("/sync/listen").size() == 1; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return home.named("/sync/favorite").size() == 1; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return home.named("/sync/play").size() == 1; }, 5000));
    EXPECT_EQ(parseJson(home.named("/sync/play")[0].body), (Json{{"path", odd}}));
    EXPECT_EQ(parseJson(home.named("/sync/favorite")[0].body), (Json{{"paths", {odd}}, {"on", true}}));
    const Json listen = parseJson(home.named("/sync/listen")[0].body).value_or(Json());
    EXPECT_EQ(listen["path"], odd);
    EXPECT_EQ(listen["seconds"], 42.0);
    const Json sent = parseJson(home.named("/sync/playlists")[0].body).value_or(Json());
    ASSERT_EQ(sent["playlists"].size(), 1u);
    EXPECT_EQ(sent["playlists"][0]["name"], "Viaje");
    EXPECT_EQ(sent["playlists"][0]["paths"], Json::array({odd}));
    for (const char* route : {"/sync/play", "/sync/listen", "/sync/playlists"})
        EXPECT_EQ(home.named(route)[0].header("Cookie"), "quavel_remote=tok");
    EXPECT_FALSE(std::filesystem::exists(dir + "/stats.json"));  // mirrored: nothing saved here

    // A track file: the path arrives as it is, whatever its characters.
    const std::optional<Http::Request> file = cache->remote()(odd);
    ASSERT_TRUE(file);
    const QUrl url(QString::fromStdString(file->url));
    EXPECT_EQ(url.path().toStdString(), "/file");
    // `FullyDecoded` undoes the percent escapes, so the value can be compared with the raw path.
    EXPECT_EQ(QUrlQuery(url).queryItemValue("path", QUrl::FullyDecoded).toStdString(), odd);

    // A cover: at least 300 pixels asked.
    EXPECT_TRUE(artwork->hasRemoteArt());
    const std::optional<std::string> cover =
        RemoteLibrary::fetchCover(Http::shared(), client->currentBase(), "tok", "Artista\x1f" "Álbum", 120);
    EXPECT_EQ(cover, "JPEG");
    const auto art = home.named("/art");
    ASSERT_EQ(art.size(), 1u);
    // 120 was asked for and 300 must be sent: sizes below the minimum are raised to it.
    EXPECT_NE(art[0].target.find("&size=300"), std::string::npos) << art[0].target;
}

TEST_F(RemoteLibraryTest, DisconnectingTellsTheOtherComputerAndComesHome) {
    ASSERT_TRUE(paired());
    client->disconnect();
    EXPECT_FALSE(client->isActive());
    EXPECT_FALSE(client->online());
    EXPECT_FALSE(std::filesystem::exists(dir + "/remote-library.json"));
    EXPECT_EQ(library->remoteName(), std::nullopt);
    EXPECT_FALSE(stats->mirroring());
    EXPECT_FALSE(playlists->mirroring());
    EXPECT_FALSE(log->mirroring());
    EXPECT_FALSE(cache->remote());
    // The local side is already clear above without waiting, while the notice travels in the
    // background. It must still carry the token the client has just dropped, or the other computer
    // would not know whom to forget.
    ASSERT_TRUE(QTest::qWaitFor([&] { return home.named("/unpair").size() == 1; }, 5000));
    EXPECT_EQ(home.named("/unpair")[0].header("Cookie"), "quavel_remote=tok");
    client->refreshNow(true);  // nothing paired: nothing sent
    EXPECT_FALSE(client->syncing());
}

TEST_F(RemoteLibraryTest, FromOutsideThroughThePinnedAddressAndBackHome) {
    FakeComputer away(true);  // the same computer behind its TLS listener
    // Set before pairing, because the first pass from home is what brings the id and the
    // certificate hash. The hash has to be that of `away`, whose TLS listener the client will
    // reach later.
    home.access = Json{{"id", "0123abcd"}, {"cert", away.http.certificateSha256()}};
    ASSERT_TRUE(paired());
    ASSERT_TRUE(client->server()->access);
    EXPECT_EQ(client->server()->access->cert, away.http.certificateSha256());
    EXPECT_EQ(client->storedServer(), client->server());

    // Home stops answering; the rendezvous service knows the outside address.
    {
        const std::lock_guard<std::mutex> hold(home.mutex);
        home.down = true;
    }
    {
        const std::lock_guard<std::mutex> hold(lookupMutex);
        lookupStatus = 200;
        lookupBody = Json{{"ip", "127.0.0.1"}, {"port", away.http.port()}}.dump();
    }
    client->refreshNow(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->viaInternet() && !client->syncing(); }, 10000));
    const std::string outside = "https://127.0.0.1:" + std::to_string(away.http.port());
    EXPECT_EQ(client->internetBase(), outside);
    EXPECT_TRUE(client->online());
    EXPECT_EQ(rendezvous.requests().at(0).target, "/api/relay/lookup?id=0123abcd");
    // Revisions at `away` are 0 as they were at home, yet tracks and state are fetched again after
    // the change of address. The access record is not asked for over this route.
    EXPECT_EQ(away.paths(), (std::vector<std::string>{"GET /sync/revision", "GET /sync/tracks", "GET /sync/state"}));
    EXPECT_EQ(cache->remote()("/x.flac")->url.rfind(outside + "/file?", 0), 0u);

    // Every sixth pass looks at home; home answers again on the next look.
    while (client->polls() % 6 != 5) passNow();
    {
        const std::lock_guard<std::mutex> hold(home.mutex);
        home.down = false;
    }
    // The loop above stopped with `polls()` one short of a multiple of six, for example at 5, so
    // this is the pass that tries home. `down` is cleared only now, because until then the client
    // has to stay on the outside address.
    passNow();
    EXPECT_FALSE(client->viaInternet());
    EXPECT_EQ(client->internetBase(), std::nullopt);
    EXPECT_EQ(cache->remote()("/x.flac")->url.rfind(client->server()->base() + "/file?", 0), 0u);
}

TEST_F(RemoteLibraryTest, TheAccessRecordIsAskedForAgainHourlyFromHome) {
    home.access = Json{{"id", "0123abcd"}, {"cert", std::string(64, 'a')}};
    ASSERT_TRUE(paired());
    ASSERT_EQ(home.named("/sync/access").size(), 1u);
    passNow();
    // 3000 s is still under the hour, so the pass below must not ask again.
    clock.advance(3000);
    passNow();
    EXPECT_EQ(home.named("/sync/access").size(), 1u);
    // The other computer made a new certificate; an hour on, the new pin is learnt.
    {
        const std::lock_guard<std::mutex> hold(home.mutex);
        home.access = Json{{"id", "0123abcd"}, {"cert", std::string(64, 'b')}};
    }
    // 3000 + 601 = 3601 s since the record was fetched, just past the 3600 of an hour. The
    // revisions have not moved, so it is the clock alone that brings the new request.
    clock.advance(601);
    passNow();
    EXPECT_EQ(home.named("/sync/access").size(), 2u);
    EXPECT_EQ(client->server()->access->cert, std::string(64, 'b'));
    EXPECT_EQ(client->storedServer()->access->cert, std::string(64, 'b'));
}

TEST_F(RemoteLibraryTest, NoFallBackWithoutARecordOrTooSoonOrToAnAddressThatIsNoAddress) {
    home.access = Json{{"id", "0123abcd"}, {"cert", std::string(64, 'a')}};
    ASSERT_TRUE(paired());
    {
        const std::lock_guard<std::mutex> hold(home.mutex);
        home.down = true;
    }
    {
        const std::lock_guard<std::mutex> hold(lookupMutex);
        lookupStatus = 200;
        // Pasted into a URL, the part before the `@` would be read as a user name and the rest as
        // the host. The value is not an IP address, so it must be refused even though what follows
        // the `@` is one.
        lookupBody = R"({"ip":"evil.example@127.0.0.1","port":443})";
    }
    passNow();
    EXPECT_FALSE(client->viaInternet());
    EXPECT_EQ(rendezvous.requests().size(), 1u);
    // Within 20 s of the last lookup, no new one.
    {
        const std::lock_guard<std::mutex> hold(lookupMutex);
        lookupBody = R"({"ip":"127.0.0.1","port":"443"})";
    }
    clock.advance(19);
    passNow();
    EXPECT_EQ(rendezvous.requests().size(), 1u);
    // 19 + 2 = 21 s since the lookup, past the limit of 20, so the service is asked again.
    clock.advance(2);
    passNow();
    EXPECT_EQ(rendezvous.requests().size(), 2u);  // looked up, but the port is text
    EXPECT_FALSE(client->viaInternet());
    EXPECT_EQ(client->lastError(),
              "«Estudio» no responde. ¿Está encendido, con Quavel abierta y el mando activado?");
}

TEST(RemoteBrowser, TheUrlHostOfAnAddress) {
    EXPECT_EQ(urlHost("192.168.1.20"), "192.168.1.20");
    EXPECT_EQ(urlHost("fe80::1c2d%en0"), "fe80::1c2d%25en0");  // a link-local address keeps its zone
    // Not a link-local address, so the zone is dropped. In the case above it is kept with its `%`
    // written as `%25`, since a bare `%` starts an escape in a URL.
    EXPECT_EQ(urlHost("fd00::5%en0"), "fd00::5");
}

TEST_F(RemoteLibraryTest, BrowsingListsOtherComputersSortedWithoutThisOne) {
    client->startBrowsing();
    client->startBrowsing();
    ASSERT_TRUE(browser->changed);
    // "Este" is the name this computer gives when pairing, so it is left out. "este" stays in the
    // list: the comparison with the own name minds upper and lower case.
    browser->changed({"mini", "Este", "beta", "Alpha", "este"});
    std::vector<std::string> ids;
    for (const auto& f : client->found()) ids.push_back(f.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"Alpha", "beta", "este", "mini"}));
    client->stopBrowsing();
    // Starting twice still takes a single stop.
    EXPECT_EQ(browser->stops, 1);
}

// The browser's threads (Avahi's) are the library's to end: at quit it goes,
// and what asks for another computer after finds none.
TEST_F(RemoteLibraryTest, TheQuitEndsTheBrowserAndNothingIsLookedForAfter) {
    client->startBrowsing();
    // Copied before the browser is deleted; reading it through `browser` afterwards would touch
    // freed memory.
    const std::shared_ptr<bool> gone = browser->gone;
    client->endBrowser();
    browser = nullptr;
    EXPECT_TRUE(*gone);
    client->startBrowsing();
    EXPECT_TRUE(client->found().empty());
    // With no browser left, pairing has to fail and still call its completion, or the wait inside
    // `pair()` would run out and fail the test.
    EXPECT_FALSE(pair());
}

}  // namespace
}  // namespace quavel
