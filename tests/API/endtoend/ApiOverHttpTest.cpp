// The local control API of a running Quavel, driven over HTTP with curl.
//
// The program runs in a network namespace of its own (ctest starts it under
// `unshare --net`), so the API's ports are private: the test holds 47847
// itself and finds the app on 47848, and test runs beside each other never
// meet. One app serves every test here; it plays to ALSA's `file` plugin.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <tuple>
#include <vector>

#include "API/endtoend/GoldenReplies.h"
#include "API/endtoend/RunningQuavel.h"
#include "support/AudioFixtures.h"
#include "support/Loopback.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

namespace fs = std::filesystem;

namespace quavel::test {
namespace {

constexpr uint16_t kFirstPort = 47847;
constexpr int kTracks = 5;

// The outputs replies list this machine's sound cards. The test runs in a
// mount namespace of its own, so an empty tmpfs over the ALSA device nodes
// and the kernel's card list hides them from the app and keeps the replies
// the same on any machine.
bool hideSoundCards() {
    for (const char* path : {"/dev/snd", "/proc/asound"}) {
        if (!fs::exists(path)) continue;
        if (::mount("none", path, "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "mode=0755") != 0) return false;
    }
    return true;
}

// A listening socket on 127.0.0.1:port, or -1.
int holdPort(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 4) == 0)
        return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

struct Fixture {
    std::string folder, file, title, artist, album, extra;  // extra: more metaflac tags, ";"-separated
    int rate, bits;
    double seconds;
};

// Two albums. Accents, capitals and "ñ" exercise the folded search; disc 2
// without a track number, a track without a title, a 24-bit 44.1 kHz track
// and a 96 kHz one exercise the optional keys and the hi-res rule. The third
// track of "Orilla" is long enough to be still playing when it is looked at.
const std::vector<Fixture> kMusic = {
    {"Orilla", "01.flac", "Marea alta", "Lumbre Quieta", "Orilla", "TRACKNUMBER=1;DATE=1999;GENRE=Progressive Rock",
     44100, 16, 1},
    {"Orilla", "02.flac", "Faro", "Lumbre Quieta", "Orilla", "TRACKNUMBER=2;DATE=1999", 96000, 24, 1},
    {"Orilla", "03.flac", "Bajamar", "Lumbre Quieta", "Orilla", "TRACKNUMBER=3;DATE=1999", 44100, 24, 60},
    {"Señales", "01.flac", "Canción del Ñandú", "Éter Álvarez", "Señales", "DISCNUMBER=2;DATE=1985;GENRE=Bolero",
     48000, 16, 2},
    {"Señales", "02 Sin título.flac", "", "Éter Álvarez", "Señales", "DISCNUMBER=2;TRACKNUMBER=2;DATE=1985", 48000,
     16, 1},
};

void makeMusic(const std::string& music) {
    for (const Fixture& f : kMusic) {
        const std::string dir = music + "/" + f.folder;
        fs::create_directories(dir);
        const std::string path = dir + "/" + f.file;
        runOk("sox", {"-D", "-n", "-r", std::to_string(f.rate), "-b", std::to_string(f.bits), "-c", "2", path,
                      "synth", std::to_string(f.seconds), "sine", "440", "vol", "0.5"});
        std::vector<std::string> tags{"--set-tag=ARTIST=" + f.artist, "--set-tag=ALBUM=" + f.album};
        if (!f.title.empty()) tags.push_back("--set-tag=TITLE=" + f.title);
        for (size_t from = 0; from < f.extra.size();) {
            const size_t to = std::min(f.extra.find(';', from), f.extra.size());
            tags.push_back("--set-tag=" + f.extra.substr(from, to - from));
            from = to + 1;
        }
        tags.push_back(path);
        runOk("metaflac", tags);
        // An old file: the library does not wait for it to settle.
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
    }
}

class ApiOverHttp : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = makeTempDir("api");
        if (!bringLoopbackUp()) {
            failure_ = "the loopback interface could not be brought up";
            return;
        }
        if (!hideSoundCards()) {
            failure_ = "the sound cards could not be hidden: run this test through ctest, in a mount namespace of its own";
            return;
        }
        held_ = holdPort(kFirstPort);
        if (held_ < 0) {
            failure_ = "port 47847 is in use: run this test through ctest, in a network namespace of its own";
            return;
        }
        makeMusic(root_ + "/music");
        app_ = new RunningQuavel(root_ + "/app");
        if (!app_->addLibraryFolder(root_ + "/music") || !app_->start(&failure_)) return;
        if (!app_->waitForLibrary(kTracks)) failure_ = "the library scan did not end:\n" + app_->output();
    }

    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
        if (held_ >= 0) ::close(held_);
    }

    void SetUp() override { ASSERT_TRUE(failure_.empty()) << failure_; }

    struct Case {
        const char* name;
        const char* method;
        const char* target;
        const char* body;
        // For a request that the engine carries out at its own pace: the
        // state to wait for before the next case. The reply's status is then
        // not compared; the next case looks at the state.
        const char* awaitState = nullptr;
    };
    // Asks each case in turn and compares the replies with the golden file.
    static void expectGolden(const std::string& file, const std::vector<Case>& cases) {
        GoldenReplies golden(file, root_);
        for (const Case& c : cases) {
            golden.expect(c.name, app_->call(c.method, c.target, c.body), c.awaitState != nullptr);
            if (c.awaitState) { EXPECT_TRUE(app_->waitForState(c.awaitState)) << c.name << ": never " << c.awaitState; }
        }
    }

    static inline std::string root_;
    static inline std::string failure_;
    static inline int held_ = -1;
    static inline RunningQuavel* app_ = nullptr;
};

TEST_F(ApiOverHttp, TakenFirstPortMovesTheApiToTheNextAndTheInfoFileSaysSo) {
    EXPECT_EQ(app_->port(), kFirstPort + 1);
    EXPECT_EQ(app_->info().value("pid", 0), app_->pid());
    EXPECT_EQ(app_->info()["token"].get<std::string>().size(), 48u);
    struct stat st{};
    ASSERT_EQ(::stat((app_->supportDir() + "/api.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(app_->call("GET", "/v1/ping").code, 200);
    // Loopback's 127.0.0.1 only: another loopback address finds nothing.
    const ToolResult other = runTool("curl", {"-sS", "--max-time", "10", "-o", "/dev/null", "-w", "%{http_code}",
                                              "http://127.0.0.2:" + std::to_string(app_->port()) + "/v1/ping"});
    EXPECT_NE(other.exitCode, 0) << "answered on 127.0.0.2: " << other.out;
}

// A later launch by the same user (the desktop's launcher, a terminal) asks
// the running one to show its main window, says so in the user's language
// once the window is on screen, and leaves; the first goes on.
TEST_F(ApiOverHttp, ASecondQuavelOfTheSameUserShowsTheFirstsWindowAndLeaves) {
    struct Case {
        const char* language;
        const char* locale;
        const char* said;
    };
    for (const Case& c : {Case{"es", "es_ES.UTF-8", "Quavel ya está abierto: su ventana pasa al frente."},
                          Case{"en", "en_GB.UTF-8", "Quavel is already running: its window comes to the front."}}) {
        RunningQuavel second(root_ + "/app");  // the same HOME
        second.setEnvironment("LANGUAGE", c.language);
        for (const char* name : {"LC_ALL", "LANG"}) second.setEnvironment(name, c.locale);
        std::string why;
        second.start(&why, 5);  // the first one's API answers whatever the second does
        EXPECT_EQ(second.waitForEnd(15), 0) << second.output();
        EXPECT_NE(second.output().find(c.said), std::string::npos) << second.output();
    }
    EXPECT_EQ(app_->call("GET", "/v1/ping").code, 200);
    const auto info = parseJson(readFile(app_->supportDir() + "/api.json"));
    ASSERT_TRUE(info && info->is_object());
    EXPECT_EQ((*info).value("pid", 0), app_->pid());
}

// The album id of "Orilla" by "Lumbre Quieta" (its public, path-free id).
#define ORILLA "f93fdfc53e84be33"

TEST_F(ApiOverHttp, LibraryRoutesAnswerAsTheGoldenReplies) {
    expectGolden("library", {
        {"ping", "GET", "/v1/ping", ""},
        {"status idle", "GET", "/v1/status", ""},
        {"library", "GET", "/v1/library", ""},
        {"artists", "GET", "/v1/artists", ""},
        {"artists q folded", "GET", "/v1/artists?q=ALVAREZ", ""},
        {"artists limit 0", "GET", "/v1/artists?limit=0", ""},
        {"search capitals without accents", "GET", "/v1/search?q=CANCION", ""},
        {"search accented capitals", "GET", "/v1/search?q=%C3%89TER", ""},
        {"search artist and title words", "GET", "/v1/search?q=lumbre%20faro", ""},
        {"search album and artist words limit 0", "GET", "/v1/search?q=orilla%20quieta&limit=0", ""},
        {"search file name of untitled track", "GET", "/v1/search?q=sin%20titulo", ""},
        {"search spaces only", "GET", "/v1/search?q=%20%20", ""},
        {"search without q", "GET", "/v1/search", ""},
        {"albums", "GET", "/v1/albums", ""},
        {"albums sort year", "GET", "/v1/albums?sort=year", ""},
        {"albums sort Year keeps order", "GET", "/v1/albums?sort=Year", ""},
        {"albums sort title", "GET", "/v1/albums?sort=title", ""},
        {"albums genre word", "GET", "/v1/albums?genre=rock", ""},
        {"albums genre phrase", "GET", "/v1/albums?genre=progressive%20rock", ""},
        {"albums genre no match", "GET", "/v1/albums?genre=bolero%20rock", ""},
        {"albums artist folded", "GET", "/v1/albums?artist=eter%20ALVAREZ", ""},
        {"albums q track word", "GET", "/v1/albums?q=faro", ""},
        {"albums page", "GET", "/v1/albums?limit=1&offset=1", ""},
        {"albums offset past end", "GET", "/v1/albums?offset=9", ""},
        {"albums negative offset and bad limit", "GET", "/v1/albums?offset=-4&limit=x", ""},
        {"album", "GET", "/v1/album?id=" ORILLA, ""},
        {"album upper-case id", "GET", "/v1/album?id=F93FDFC53E84BE33", ""},
        {"album without id", "GET", "/v1/album", ""},
        {"queue empty", "GET", "/v1/queue", ""},
        {"playlists none", "GET", "/v1/playlists", ""},
    });
}

TEST_F(ApiOverHttp, TokenIsCheckedBeforeTheBodyAndTheRoute) {
    const std::string token = app_->info()["token"];
    struct AuthCase {
        const char* name;
        std::optional<std::string> authorization;
        const char* method;
        const char* target;
        const char* body;
    };
    const std::vector<AuthCase> cases = {
        {"wrong token and bad body", "Bearer " + std::string(48, '0'), "POST", "/v1/volume", "{nope"},
        {"no token and bad body", std::nullopt, "POST", "/v1/volume", "{nope"},
        {"lower-case bearer", "bearer " + token, "GET", "/v1/ping", ""},
        {"token with a character more", "Bearer " + token + "0", "GET", "/v1/ping", ""},
        {"token alone", token, "GET", "/v1/ping", ""},
        {"basic scheme", "Basic " + token, "GET", "/v1/ping", ""},
        {"wrong token on unknown route", "Bearer x", "GET", "/v1/nada", ""},
        {"bad body", "Bearer " + token, "POST", "/v1/volume", "{nope"},
        {"array body", "Bearer " + token, "POST", "/v1/volume", "[50]"},
        {"null body", "Bearer " + token, "POST", "/v1/volume", "null"},
        {"unknown route", "Bearer " + token, "GET", "/v1/nada", ""},
        {"GET of a POST route", "Bearer " + token, "GET", "/v1/control", ""},
        {"POST of a GET route", "Bearer " + token, "POST", "/v1/status", ""},
        {"trailing slash", "Bearer " + token, "GET", "/v1/status/", ""},
        {"lower-case method", "Bearer " + token, "get", "/v1/ping", ""},
        {"percent-encoded path", "Bearer " + token, "GET", "/v1/%70ing", ""},
    };
    GoldenReplies golden("errors", root_);
    for (const AuthCase& c : cases)
        golden.expect(c.name, app_->callAs(c.authorization, c.method, c.target, c.body));
}

TEST_F(ApiOverHttp, VolumeControlAndPlaylistRoutesAnswerAsTheGoldenReplies) {
    // In this order: each case starts from the state the one before left.
    expectGolden("player", {
        {"volume without level", "POST", "/v1/volume", R"({"confirm": true})"},
        {"volume down", "POST", "/v1/volume", R"({"level": 30})"},
        {"volume rise unconfirmed", "POST", "/v1/volume", R"({"level": 45})"},
        {"volume rise of 10", "POST", "/v1/volume", R"({"level": "40"})"},
        {"volume rise confirmed", "POST", "/v1/volume", R"({"level": 55, "confirm": "sí"})"},
        {"control unknown action", "POST", "/v1/control", R"({"action": "bailar"})"},
        {"control without action", "POST", "/v1/control", ""},
        {"control repeat in capitals", "POST", "/v1/control", R"({"action": "Repeat", "mode": "ALL"})"},
        {"control repeat without mode", "POST", "/v1/control", R"({"action": "repeat"})"},
        {"control shuffle on", "POST", "/v1/control", R"({"action": "shuffle", "on": true})"},
        {"control shuffle toggles", "POST", "/v1/control", R"({"action": "shuffle"})"},
        {"control jump in empty queue", "POST", "/v1/control", R"({"action": "jump", "index": 0})"},
        {"control seek without position", "POST", "/v1/control", R"({"action": "seek"})"},
        {"playlist add without tracks", "POST", "/v1/playlist/add", R"({"playlist": "Noches"})"},
        {"playlist add creates", "POST", "/v1/playlist/add",
         R"({"album_id": "d8d9d8d93365e046", "playlist": "  Noches Tranquilas "})"},
        {"playlist add by folded part of name", "POST", "/v1/playlist/add",
         R"({"track_ids": [2, "2", 99, "x"], "playlist_id": "TRANQUILAS"})"},
        {"playlist add without target", "POST", "/v1/playlist/add", R"({"track_ids": [1]})"},
        {"playlist add no create", "POST", "/v1/playlist/add",
         R"({"track_ids": [1], "playlist": "Otra", "create": false})"},
        {"playlists", "GET", "/v1/playlists", ""},
        {"play without source", "POST", "/v1/play", R"({"track_ids": [], "playlist_id": "", "playlist": "Noches"})"},
        {"play unknown album", "POST", "/v1/play", R"({"album_id": "ffff"})"},
        {"play unknown artist", "POST", "/v1/play", R"({"artist": "nadie"})"},
        {"play unknown playlist", "POST", "/v1/play", R"({"playlist": "Otra"})"},
        {"play smart list in other case", "POST", "/v1/play", R"({"smartlist": "HIRES"})"},
    });
}

TEST_F(ApiOverHttp, OutputFavouriteAndPlaybackRoutesAnswerAsTheGoldenReplies) {
    // In this order: each case starts from the state the one before left.
    expectGolden("playback", {
        {"favorite with nothing playing", "POST", "/v1/favorite", ""},
        {"favorite unknown track", "POST", "/v1/favorite", R"({"track_id": 99})"},
        {"favorite toggles on", "POST", "/v1/favorite", R"({"track_id": 2})"},
        {"favorite toggles off", "POST", "/v1/favorite", R"({"track_id": "2"})"},
        {"favorite set", "POST", "/v1/favorite", R"({"track_id": 2, "favorite": "sí"})"},
        {"search shows the favourite", "GET", "/v1/search?q=faro", ""},
        {"outputs", "GET", "/v1/outputs", ""},
        {"output unknown leaves exclusive", "POST", "/v1/output", R"({"device": "nada", "exclusive": true})"},
        {"output current device and exclusive", "POST", "/v1/output", R"({"output": "default", "exclusive": true})"},
        {"output settings only", "POST", "/v1/output", R"({"device": "", "exclusive": "no", "auto_rate": false})"},
        {"output unchanged", "POST", "/v1/output", R"({"exclusive": false})"},
        {"outputs after the changes", "GET", "/v1/outputs", ""},
        {"play album from its third track", "POST", "/v1/play",
         R"({"album_id": ")" ORILLA R"(", "start_track_id": 3, "artist": "nadie"})"},
        {"status playing", "GET", "/v1/status", ""},
        {"queue from the current entry", "GET", "/v1/queue", ""},
        {"favorite of the current track", "POST", "/v1/favorite", "{}"},
        {"control pause", "POST", "/v1/control", R"({"action": "pause"})", "paused"},
        {"status paused", "GET", "/v1/status", ""},
        {"control resume", "POST", "/v1/control", R"({"action": "PLAY"})"},
        {"play appends in queue mode", "POST", "/v1/play", R"({"track_ids": [4], "mode": "QUEUE"})"},
        {"play next from a search", "POST", "/v1/play", R"({"query": "MAREA", "mode": "next"})"},
        {"play appends a smart list", "POST", "/v1/play", R"({"smartlist": "eighties", "mode": "append"})"},
        {"play enqueues an artist", "POST", "/v1/play", R"({"artist": "eter", "mode": "enqueue"})"},
        {"play queues a playlist by name", "POST", "/v1/play", R"({"playlist": "noches", "mode": "queue"})"},
        {"queue after the additions", "GET", "/v1/queue", ""},
        {"queue limit 1", "GET", "/v1/queue?limit=1", ""},
        {"control stop", "POST", "/v1/control", R"({"action": "stop"})", "stopped"},
        {"status stopped", "GET", "/v1/status", ""},
        {"reindex", "POST", "/v1/reindex", R"({"ignored": true})"},
    });
    EXPECT_TRUE(app_->waitForLibrary(kTracks)) << "the forced rescan did not end";
}

// Shuffled and radio plays choose at random, so no golden reply can hold them;
// what they must keep is checked instead: the album's own tracks, each once,
// and the reply's count and first entry agreeing with the queue.
TEST_F(ApiOverHttp, ShuffledAndRadioPlaysKeepTheAlbumsTracks) {
    const HttpReply album = app_->call("GET", "/v1/album?id=" ORILLA);
    ASSERT_EQ(album.code, 200) << album.text;
    std::vector<int64_t> albumIds;
    for (const Json& t : album.body["track_list"]) albumIds.push_back(t["id"].get<int64_t>());
    ASSERT_EQ(albumIds.size(), 3u) << album.text;
    // The queue is listed from the entry playing on, and the album starts
    // with a track of a second: a loaded machine may end it before the queue
    // is read. The play is asked again until the read finds its first entry.
    const auto playAndRead = [](const std::string& body) {
        HttpReply played, queue;
        std::vector<int64_t> ids;
        for (int tries = 0; tries < 20; ++tries) {
            played = app_->call("POST", "/v1/play", body);
            queue = app_->call("GET", "/v1/queue?limit=100");
            ids.clear();
            for (const Json& t : queue.body["tracks"]) ids.push_back(t["id"].get<int64_t>());
            if (played.code != 200 || !queue.body.is_object() || queue.body.value("current_index", -1) == 0) break;
        }
        return std::tuple(played, queue, ids);
    };

    // A shuffled album starts at its first entry, whatever start track was asked.
    auto [shuffled, queue, ids] =
        playAndRead(R"({"album_id": ")" ORILLA R"(", "shuffle": true, "start_track_id": 3})");
    ASSERT_EQ(shuffled.code, 200) << shuffled.text;
    EXPECT_EQ(shuffled.body["mode"], "now");
    EXPECT_EQ(shuffled.body["count"], 3);
    EXPECT_EQ(shuffled.body["status"]["state"], "playing") << shuffled.text;
    EXPECT_EQ(shuffled.body["status"]["queue_index"], 0) << shuffled.text;
    EXPECT_EQ(queue.body["length"], 3) << queue.text;
    ASSERT_FALSE(ids.empty()) << queue.text;
    EXPECT_EQ(shuffled.body["first"]["id"], ids.front());
    EXPECT_TRUE(std::is_permutation(ids.begin(), ids.end(), albumIds.begin(), albumIds.end())) << queue.text;

    // The radio starts from the album's first three tracks, in order, then
    // its own picks from the library; "mode" plays no part.
    HttpReply radio;
    std::tie(radio, queue, ids) = playAndRead(R"({"album_id": ")" ORILLA R"(", "radio": true, "mode": "next"})");
    ASSERT_EQ(radio.code, 200) << radio.text;
    EXPECT_EQ(radio.body["mode"], "radio");
    EXPECT_EQ(radio.body["status"]["state"], "playing") << radio.text;
    EXPECT_EQ(radio.body["count"], queue.body["length"]) << radio.text << queue.text;
    ASSERT_GE(ids.size(), 3u) << queue.text;
    EXPECT_EQ(std::vector<int64_t>(ids.begin(), ids.begin() + 3), albumIds) << queue.text;
    EXPECT_EQ(radio.body["first"]["id"], albumIds.front());
    for (int64_t id : ids) EXPECT_TRUE(id >= 1 && id <= kTracks) << "not a library track: " << id;

    const HttpReply stop = app_->call("POST", "/v1/control", R"({"action": "stop"})");
    EXPECT_EQ(stop.code, 200) << stop.text;
    EXPECT_TRUE(app_->waitForState("stopped"));
}

}  // namespace
}  // namespace quavel::test
