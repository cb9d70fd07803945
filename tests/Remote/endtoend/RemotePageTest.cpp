// The phone remote's page in headless Chromium against a running Quavel.
//
// The program runs as the first process of new user, process and network
// namespaces (ctest starts it under `unshare`): the remote's port 47850 and
// the local API's ports are its own, and only its loopback exists. The app
// plays to ALSA's `file` plugin; the page is driven by playwright-core
// (installed from the committed lock) with Debian's Chromium.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "API/endtoend/RunningQuavel.h"
#include "support/AudioFixtures.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

namespace fs = std::filesystem;

namespace quavel::test {
namespace {

struct Song {
    std::string folder, file, title, artist, album, number;
};

const std::vector<Song> kSongs = {
    {"Orilla", "01.flac", "Marea alta", "Lumbre Quieta", "Orilla", "1"},
    {"Orilla", "02.flac", "Faro", "Lumbre Quieta", "Orilla", "2"},
    {"Señales", "01.flac", "Canción del Ñandú", "Éter Álvarez", "Señales", "1"},
    {"Señales", "02.flac", "Luz de <b>gas</b>", "Éter Álvarez", "Señales", "2"},
};

void makeMusic(const std::string& music) {
    for (const Song& s : kSongs) {
        const std::string dir = music + "/" + s.folder;
        fs::create_directories(dir);
        const std::string path = dir + "/" + s.file;
        // Long enough to be still playing while the page is looked at.
        runOk("sox", {"-D", "-n", "-r", "44100", "-b", "16", "-c", "2", path, "synth", "120", "sine", "440", "vol", "0.3"});
        runOk("metaflac", {"--set-tag=TITLE=" + s.title, "--set-tag=ARTIST=" + s.artist, "--set-tag=ALBUM=" + s.album,
                           "--set-tag=TRACKNUMBER=" + s.number, "--set-tag=DATE=2001", path});
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
    }
}

TEST(RemotePage, PhonePairsAndControlsPlaybackInChromium) {
    ASSERT_EQ(runTool("ip", {"link", "set", "lo", "up"}).exitCode, 0) << "run through ctest, in a namespace of its own";
    const std::string root = makeTempDir("remoteweb");
    makeMusic(root + "/music");
    RunningQuavel app(root + "/app");
    ASSERT_TRUE(app.addLibraryFolder(root + "/music"));
    // Switched on as the window would leave it; the harness learns each code through its file.
    std::ofstream(app.supportDir() + "/remote.json") << R"({"devices": [], "enabled": true})";
    const std::string codeFile = root + "/code";
    app.setSetting("remote.pairingCodeFile", codeFile);
    std::string why;
    ASSERT_TRUE(app.start(&why)) << why;
    ASSERT_TRUE(app.waitForLibrary(int(kSongs.size()))) << app.output();

    const HttpReply albums = app.call("GET", "/v1/albums?sort=title");
    ASSERT_EQ(albums.code, 200) << albums.text;
    std::string orilla;
    for (const Json& a : albums.body["albums"])
        if (a.value("title", "") == "Orilla") orilla = a.value("id", "");
    ASSERT_FALSE(orilla.empty()) << albums.text;
    ASSERT_EQ(app.call("POST", "/v1/play", Json{{"album_id", orilla}}.dump()).code, 200);
    ASSERT_TRUE(app.waitForState("playing")) << app.output();

    const std::string base = "http://127.0.0.1:47850";
    bool up = false;
    for (int i = 0; i < 100 && !up; ++i) {
        up = runTool("curl", {"-sf", "--max-time", "2", "-o", "/dev/null", base + "/session"}).exitCode == 0;
        if (!up) QTest::qWait(100);
    }
    ASSERT_TRUE(up) << "the remote never answered:\n" << app.output();
    struct stat st {};
    ASSERT_EQ(::stat(codeFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    QProcess node;
    node.setWorkingDirectory(QStringLiteral(QUAVEL_REMOTE_WEB_DIR));
    node.setProcessChannelMode(QProcess::MergedChannels);
    node.start(QStringLiteral("node"), {QStringLiteral("remote_page.mjs"), QString::fromStdString(base),
                                        QString::fromStdString(codeFile), QStringLiteral("Marea alta"),
                                        QStringLiteral(QUAVEL_BINARY_DIR "/screenshots")});
    ASSERT_TRUE(node.waitForStarted(10000));
    ASSERT_TRUE(node.waitForFinished(180000)) << "the page test did not end";
    const std::string said = node.readAll().toStdString();
    EXPECT_EQ(node.exitCode(), 0) << said << "\nquavel said:\n" << app.output();

    // The phone is stored, only by the hash of its cookie.
    const std::string stored = readFile(app.supportDir() + "/remote.json");
    EXPECT_NE(stored.find("\"name\": \"iPhone\""), std::string::npos) << stored;
    ASSERT_EQ(::stat((app.supportDir() + "/remote.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace quavel::test
