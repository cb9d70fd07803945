// The real program updated from a signed bundle on a loopback feed: its launch
// check offers the new version, the panel's "Install and Restart" is taken
// with the Return key, the bundle is swapped in, the old program ends and the
// new one runs in its place.
//
// The program is Quavel built with a signing key made for this build folder.
// ctest starts this test as the first process of new user, process, mount and
// network namespaces: the app's ports, its X server and every program it
// starts are private to the test and end with it.
#include <unistd.h>

#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "API/endtoend/RunningQuavel.h"
#include "Platform/Json.h"
#include "Version.h"
#include "support/AudioFixtures.h"
#include "support/LocalHttpServer.h"
#include "support/PrivateDisplay.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

namespace fs = std::filesystem;

namespace quavel::test {
namespace {

// What a running Quavel says about itself in its support folder.
struct ApiInfo {
    long pid = 0;
    int port = 0;
};

ApiInfo apiInfo(const std::string& supportDir) {
    const auto info = parseJson(readFile(supportDir + "/api.json"));
    if (!info || !info->is_object() || !(*info)["pid"].is_number_integer() || !(*info)["port"].is_number_integer())
        return {};
    return {(*info)["pid"].get<long>(), (*info)["port"].get<int>()};
}

bool answersPing(int port) {
    const ToolResult r = runTool("curl", {"-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "5",
                                          "http://127.0.0.1:" + std::to_string(port) + "/v1/ping"});
    // Any HTTP answer shows a listening program; the route needs no token to say so.
    return r.exitCode == 0 && r.out != "000";
}

std::string manifest(const std::string& version, long long build) {
    return Json{{"id", "quavel"}, {"version", version}, {"build", build}, {"architecture", "x86_64"}}.dump();
}

TEST(UpdateEndToEnd, InstallAndRestartLeavesTheNewVersionRunning) {
    ASSERT_EQ(runTool("ip", {"link", "set", "lo", "up"}).exitCode, 0) << "run through ctest, in namespaces of its own";
    std::string why;
    PrivateDisplay display;
    ASSERT_TRUE(display.start(&why)) << why;

    // The installed bundle and the new one hold the same program, without its line tables.
    const std::string root = makeTempDir("update");
    const std::string installed = root + "/apps/Quavel";
    fs::create_directories(installed + "/bin");
    ASSERT_EQ(runTool("objcopy", {"--strip-debug", QUAVEL_APP_PATH, installed + "/bin/quavel"}).exitCode, 0);
    writeFile(installed + "/bundle.json", manifest(kVersion, kBuild));
    fs::create_directories(root + "/tree/bin");
    fs::copy_file(installed + "/bin/quavel", root + "/tree/bin/quavel");
    const std::string command = "XZ_OPT=-0 '" QUAVEL_SOURCE_DIR "/scripts/make-bundle' --tree '" + root +
                                "/tree' --version 2.1.0 --build 41 --url bundle.tar.xz --key '" QUAVEL_UPDATE_TEST_KEY
                                "' --out '" + root + "/feed' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(root + "/feed"))
        files[e.path().extension() == ".xz" ? "/bundle.tar.xz" : "/" + e.path().filename().string()] =
            readFile(e.path().string());
    ASSERT_EQ(files.size(), 3u);
    LocalHttpServer feed([&files](const LocalHttpServer::Request& r) {
        const std::string path = r.target.substr(0, r.target.find('?'));
        const auto it = files.find(path);
        return LocalHttpServer::Reply{it == files.end() ? LocalHttpServer::response(404, "")
                                                        : LocalHttpServer::response(200, it->second)};
    });

    RunningQuavel app(root + "/app");
    app.setProgram(installed + "/bin/quavel");
    app.setSetting("updateFeedURL", feed.url("/version.json"));
    app.setSetting("appLanguage", "en");
    app.setEnvironment("QT_QPA_PLATFORM", "xcb");
    app.setEnvironment("DISPLAY", PrivateDisplay::name().toStdString());
    ASSERT_TRUE(app.start(&why)) << why;
    const long oldPid = apiInfo(app.supportDir()).pid;
    ASSERT_GT(oldPid, 0);

    // The launch check offers the update in its panel; Return takes the offer.
    const ToolResult found = runTool("xdotool", {"search", "--sync", "--name", "^Quavel Update$"}, 60);
    ASSERT_EQ(found.exitCode, 0) << "no update panel:\n" << app.output();
    const std::string panel = found.out.substr(0, found.out.find('\n'));
    ASSERT_EQ(runTool("xdotool", {"windowfocus", "--sync", panel, "key", "Return"}, 30).exitCode, 0);

    const auto end = app.waitForEnd(60);
    ASSERT_TRUE(end) << "the old program did not end:\n" << app.output();
    EXPECT_EQ(*end, 0) << app.output();

    // The new one announces itself once its API listens.
    ApiInfo now;
    const bool running = QTest::qWaitFor(
        [&] {
            now = apiInfo(app.supportDir());
            return now.pid > 0 && now.pid != oldPid && answersPing(now.port);
        },
        60000);
    ASSERT_TRUE(running) << "no new program answers; api.json: " << readFile(app.supportDir() + "/api.json")
                         << "\nthe old one said:\n" << app.output();
    std::error_code ec;
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(now.pid) + "/exe", ec).string(), installed + "/bin/quavel");
    const auto bundle = parseJson(readFile(installed + "/bundle.json"));
    ASSERT_TRUE(bundle);
    EXPECT_EQ((*bundle)["version"], "2.1.0");
    EXPECT_EQ((*bundle)["build"], 41);
    EXPECT_FALSE(fs::exists(installed + ".old"));

    ::kill(pid_t(now.pid), SIGTERM);
    (void)QTest::qWaitFor([&] { return !fs::exists("/proc/" + std::to_string(now.pid) + "/exe"); }, 15000);
}

}  // namespace
}  // namespace quavel::test
