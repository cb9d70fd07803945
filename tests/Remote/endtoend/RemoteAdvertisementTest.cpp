// The remote's "_quavel._tcp" advertisement, seen by avahi-browse through a
// real Avahi daemon that runs in this program's own namespaces, on a private
// system bus and a private /run: nothing reaches the machine's own network.

#include <sys/mount.h>
#include <sys/stat.h>

#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "Network/endtoend/NamespaceNetwork.h"
#include "Platform/DnsSdService.h"
#include "support/AudioFixtures.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

namespace quavel::test {
namespace {

constexpr int kTimeoutMs = 40000;

std::unique_ptr<QProcess> start(const std::string& tool, const QStringList& args) {
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QString::fromStdString(toolPath(tool)), args);
    p->waitForStarted(10000);
    return p;
}

void stop(std::unique_ptr<QProcess>& p) {
    if (!p) return;
    p->terminate();
    if (!p->waitForFinished(10000)) p->kill();
    p.reset();
}

// The daemon runs as its own user, and only root is mapped into this user
// namespace: the user and group "avahi" become root through bind-mounted copies.
bool avahiIsRoot() {
    for (const auto& [path, entry] : {std::pair{"/etc/passwd", "avahi:x:0:0:Avahi:/run/avahi-daemon:/usr/sbin/nologin"},
                                      std::pair{"/etc/group", "avahi:x:0:"}}) {
        std::string text;
        std::istringstream lines(readFile(path));
        for (std::string line; std::getline(lines, line);)
            if (!line.starts_with("avahi:")) text += line + "\n";
        const std::string copy = makeTempDir("etc") + "/" + std::filesystem::path(path).filename().string();
        if (!writeFile(copy, text + entry + "\n") || ::mount(copy.c_str(), path, nullptr, MS_BIND, nullptr) != 0)
            return false;
    }
    return true;
}

// The services of one type that avahi-browse resolves now: "name;port" lines.
std::string browse() {
    const ToolResult r = runToolServing("avahi-browse", {"-rtpk", "_quavel._tcp"}, 20);
    std::string found;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("=;")) continue;
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string x; std::getline(fields, x, ';');) f.push_back(x);
        if (f.size() <= 8) continue;
        // Parseable output writes some characters of a name as "\DDD" (decimal).
        std::string name;
        for (size_t i = 0; i < f[3].size(); ++i) {
            if (f[3][i] == '\\' && i + 3 < f[3].size() && std::isdigit((unsigned char)f[3][i + 1])) {
                name += char(std::stoi(f[3].substr(i + 1, 3)));
                i += 3;
            } else {
                name += f[3][i];
            }
        }
        found += name + ";" + f[8] + "\n";
    }
    return found;
}

TEST(RemoteAdvertisement, OtherComputersFindTheRemoteAndNamesNeverClash) {
    ASSERT_TRUE(namespaceNetwork());
    ASSERT_EQ(::mount("tmpfs", "/run", "tmpfs", 0, "mode=0755"), 0);
    ASSERT_EQ(::mkdir("/run/avahi-daemon", 0755), 0);
    ASSERT_TRUE(avahiIsRoot());
    const std::string dir = makeTempDir("avahi");
    const std::string socket = dir + "/system_bus";
    ASSERT_TRUE(writeFile(dir + "/bus.conf",
                          "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                          " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig><type>system</type>"
                          "<listen>unix:path=" + socket + "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                          "<allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                          "</policy></busconfig>\n"));
    ASSERT_TRUE(writeFile(dir + "/avahi.conf", "[server]\nhost-name=quavel-test\nuse-ipv4=yes\nuse-ipv6=no\n"
                                               "allow-interfaces=qv0\nenable-dbus=yes\n[wide-area]\nenable-wide-area=no\n"
                                               "[publish]\npublish-hinfo=no\npublish-workstation=no\n"));
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
    auto dbus = start("dbus-daemon", {"--nofork", "--nopidfile", "--config-file", QString::fromStdString(dir + "/bus.conf")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(socket); }, kTimeoutMs));
    auto avahi = start("avahi-daemon", {"-f", QString::fromStdString(dir + "/avahi.conf"), "--no-drop-root",
                                        "--no-chroot", "--no-rlimits", "--no-proc-title"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return DnsSdService::hostNameFqdn().has_value(); }, kTimeoutMs));
    EXPECT_EQ(DnsSdService::hostNameFqdn(), "quavel-test.local");

    {
        DnsSdService first("Sala", "_quavel._tcp", 47850);
        DnsSdService second("Sala", "_quavel._tcp", 47851);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !first.publishedName().empty() && !second.publishedName().empty(); },
                                    kTimeoutMs));
        EXPECT_NE(first.publishedName(), second.publishedName());
        std::string found;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                found = browse();
                return found.find(";47850\n") != std::string::npos && found.find(";47851\n") != std::string::npos;
            },
            kTimeoutMs))
            << found;
        // Whichever came second took the daemon's alternative name.
        const std::string firstSeen = first.publishedName() + ";47850\n", secondSeen = second.publishedName() + ";47851\n";
        EXPECT_NE(found.find(firstSeen), std::string::npos) << found;
        EXPECT_NE(found.find(secondSeen), std::string::npos) << found;
        EXPECT_TRUE((first.publishedName() == "Sala") != (second.publishedName() == "Sala"));
        EXPECT_TRUE(first.publishedName() == "Sala #2" || second.publishedName() == "Sala #2");
    }
    // Withdrawn with the object.
    EXPECT_TRUE(QTest::qWaitFor([&] { return browse().empty(); }, kTimeoutMs));
    stop(avahi);
    stop(dbus);
}

}  // namespace
}  // namespace quavel::test
