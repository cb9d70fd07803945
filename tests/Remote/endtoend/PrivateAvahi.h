#pragma once
// A real Avahi daemon for the end-to-end programs, inside the program's own
// namespaces: a private system bus, a private /run, the daemon bound to the
// namespace's veth as host "quavel-test". Header-only.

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

inline constexpr int kTimeoutMs = 40000;

inline std::unique_ptr<QProcess> start(const std::string& tool, const QStringList& args) {
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QString::fromStdString(toolPath(tool)), args);
    p->waitForStarted(10000);
    return p;
}

inline void stop(std::unique_ptr<QProcess>& p) {
    if (!p) return;
    p->terminate();
    if (!p->waitForFinished(10000)) p->kill();
    p.reset();
}

// The daemon runs as its own user, and only root is mapped into this user
// namespace: the user and group "avahi" become root through bind-mounted copies.
inline bool avahiIsRoot() {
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

// One bus and daemon for the whole program, which runs in its own namespaces:
// started by the first test that asks, ended with the namespace.
struct PrivateAvahi {
    std::unique_ptr<QProcess> dbus, avahi;

    // True once running; the first call starts them and fails its test when it cannot.
    static bool start() {
        static PrivateAvahi* running = nullptr;
        if (running) return true;
        auto* candidate = new PrivateAvahi;
        candidate->launch();
        if (::testing::Test::HasFatalFailure() || !candidate->avahi) return false;
        running = candidate;
        return true;
    }

private:
    void launch() {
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
        dbus = test::start("dbus-daemon",
                           {"--nofork", "--nopidfile", "--config-file", QString::fromStdString(dir + "/bus.conf")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(socket); }, kTimeoutMs));
        avahi = test::start("avahi-daemon", {"-f", QString::fromStdString(dir + "/avahi.conf"), "--no-drop-root",
                                            "--no-chroot", "--no-rlimits", "--no-proc-title"});
        ASSERT_TRUE(QTest::qWaitFor([&] { return DnsSdService::hostNameFqdn().has_value(); }, kTimeoutMs));
        EXPECT_EQ(DnsSdService::hostNameFqdn(), "quavel-test.local");
    }
};

}  // namespace quavel::test
