// Chromecasts announced over mDNS by a real Avahi daemon, in this program's
// own namespaces, and found by the DNS-SD browser. The daemon gets a private
// system bus and a private /run, so nothing of the machine's own is touched.

#include <sys/mount.h>
#include <sys/stat.h>

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "NamespaceNetwork.h"
#include "Network/CastBrowser.h"
#include "support/AudioFixtures.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

constexpr int kTimeoutMs = 40000;

constexpr const char* kBusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=@SOCKET@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";

constexpr const char* kAvahiConfig = R"([server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=qv0
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
)";

std::unique_ptr<QProcess> launch(const std::string& tool, const QStringList& args) {
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QString::fromStdString(test::toolPath(tool)), args);
    p->waitForStarted(10000);
    return p;
}

// Bind-mounts over `path` a copy in which the entry for the daemon's user or
// group is `entry`.
bool asRoot(const std::string& path, const std::string& entry) {
    std::string text;
    std::istringstream lines(test::readFile(path));
    for (std::string line; std::getline(lines, line);)
        if (!line.starts_with("avahi:")) text += line + "\n";
    text += entry + "\n";
    const std::string copy = test::makeTempDir("etc") + "/" + std::filesystem::path(path).filename().string();
    return test::writeFile(copy, text) && ::mount(copy.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

void end(std::unique_ptr<QProcess>& p) {
    if (!p) return;
    p->terminate();
    if (!p->waitForFinished(10000)) p->kill();
    p.reset();
}

TEST(CastDiscoveryEndToEnd, FindsChromecastsAnnouncedOverMDNS) {
    ASSERT_TRUE(test::namespaceNetwork());
    // The daemon keeps its pid file and socket under /run: a private one.
    ASSERT_EQ(::mount("tmpfs", "/run", "tmpfs", 0, "mode=0755"), 0) << std::strerror(errno);
    ASSERT_EQ(::mkdir("/run/avahi-daemon", 0755), 0);
    // The daemon insists on owning that folder as its own user, and only root
    // is mapped into this user namespace: here its user is root.
    ASSERT_TRUE(asRoot("/etc/passwd", "avahi:x:0:0:Avahi:/run/avahi-daemon:/usr/sbin/nologin"));
    ASSERT_TRUE(asRoot("/etc/group", "avahi:x:0:"));

    // One folder for every run in this process: the D-Bus library reads the
    // system bus's address once, so a repetition's bus must listen where the first did.
    static const std::string dir = test::makeTempDir("avahi");
    const std::string socket = dir + "/system_bus";
    std::filesystem::remove(socket);  // an earlier run's, so the wait below sees this bus's
    std::string bus = kBusConfig;
    bus.replace(bus.find("@SOCKET@"), 8, socket);
    ASSERT_TRUE(test::writeFile(dir + "/bus.conf", bus));
    ASSERT_TRUE(test::writeFile(dir + "/avahi.conf", kAvahiConfig));
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);

    auto dbus = launch("dbus-daemon", {"--nofork", "--nopidfile", "--config-file", QString::fromStdString(dir + "/bus.conf")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(socket); }, kTimeoutMs));
    auto avahi = launch("avahi-daemon", {"-f", QString::fromStdString(dir + "/avahi.conf"), "--no-drop-root",
                                          "--no-chroot", "--no-rlimits", "--no-proc-title"});

    std::map<std::string, NetworkDevice> found;
    auto browser = CastBrowser::avahi();
    browser->start([&](std::vector<NetworkDevice> devices) {
        found.clear();
        for (NetworkDevice& d : devices) found[d.id] = std::move(d);
    });

    // Each publisher announces one device for as long as it runs; one that
    // came before the daemon was ready is started again.
    std::map<std::string, QStringList> services{
        {"Kitchen-1a2b", {"Kitchen-1a2b", "_googlecast._tcp", "8009", "fn=Cocina", "md=Chromecast Audio"}},
        {"Bare-3c4d", {"Bare-3c4d", "_googlecast._tcp", "8010"}},
    };
    std::map<std::string, std::unique_ptr<QProcess>> publishers;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const auto& [name, args] : services)
                if (!publishers[name] || publishers[name]->state() == QProcess::NotRunning)
                    publishers[name] = launch("avahi-publish-service", args);
            return found.size() == 2;
        },
        kTimeoutMs));

    const NetworkDevice& kitchen = found.at("Kitchen-1a2b");
    EXPECT_EQ(kitchen.name, "Cocina");
    EXPECT_EQ(kitchen.model, "Chromecast Audio");
    EXPECT_EQ(kitchen.host, test::kNamespaceAddress);
    EXPECT_EQ(kitchen.port, 8009);
    EXPECT_TRUE(kitchen.isCast());
    EXPECT_EQ(kitchen.iconURL, "http://10.77.0.1:8008/setup/icon.png");
    EXPECT_EQ(kitchen.outputUID(), "net:Kitchen-1a2b");
    const NetworkDevice& bare = found.at("Bare-3c4d");
    EXPECT_EQ(bare.name, "Bare-3c4d");  // no TXT record: the instance name
    EXPECT_EQ(bare.model, "Chromecast");
    EXPECT_EQ(bare.port, 8010);

    // A device that leaves is dropped.
    end(publishers["Bare-3c4d"]);
    services.erase("Bare-3c4d");
    EXPECT_TRUE(QTest::qWaitFor([&] { return found.size() == 1 && found.count("Kitchen-1a2b"); }, kTimeoutMs));

    browser.reset();
    for (auto& [name, p] : publishers) end(p);
    end(avahi);
    end(dbus);
}

}  // namespace
}  // namespace quavel
