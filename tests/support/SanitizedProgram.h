#pragma once
// The program built under AddressSanitizer and UndefinedBehaviorSanitizer
// (asan_quavel), made ready to start as the tests run it: on the private
// display, ended by the first report of either sanitizer, in English, with
// its online services at the stand-ins.

#include <QProcess>

#include <string>

#include "API/endtoend/RunningQuavel.h"
#include "support/FakeMusicServices.h"
#include "support/PrivateDisplay.h"
#include "support/Tools.h"

namespace quavel::test {

// `root` is the test's own folder, where no session bus answers.
inline void prepareSanitizedProgram(RunningQuavel& app, const std::string& root, const FakeMusicServices& services) {
    app.setEnvironment("QT_QPA_PLATFORM", "xcb");
    app.setEnvironment("DISPLAY", PrivateDisplay::name().toStdString());
    // Leaks are left to the memory benchmarks: Qt and the libraries under it
    // keep what they made for the process's life.
    app.setEnvironment("ASAN_OPTIONS", "detect_leaks=0:halt_on_error=1");
    app.setEnvironment("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1");
    // A session bus address where no bus answers, as a desktop without the
    // service has: with none, libdbus forks to launch a bus, and that child
    // can block in the sanitizer's allocator, held at the fork by a thread
    // that no longer exists there (the main thread waits on it for ever).
    app.setEnvironment("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + root + "/no-bus");
    app.setSetting("appLanguage", "en");
    for (const auto& [key, origin] : services.origins()) app.setSetting(key, origin);
}

// Whether the program asked anything of the stand-in service under `prefix`.
inline bool asked(const FakeMusicServices& services, const std::string& prefix) {
    for (const std::string& target : services.targets())
        if (target.rfind(prefix, 0) == 0) return true;
    return false;
}

// Whether the program plays on the output `device` (its name) within a minute.
inline bool playingOn(RunningQuavel& app, const std::string& device) {
    return app.waitForStatus(
        [&](const Json& status) {
            return status.value("state", std::string()) == "playing" &&
                   status.value("output", Json::object()).value("device", std::string()) == device;
        },
        60);
}

// The output the program plays on now, by name.
inline std::string outputNow(RunningQuavel& app) {
    return app.call("GET", "/v1/status").body.value("output", Json::object()).value("device", std::string());
}

// A UPnP renderer (gmediarender) in the test's own network, playing into
// nothing, named `name`, with the device id `uuid`, serving on `port`.
class SanitizedRenderer {
public:
    SanitizedRenderer(std::string name, std::string uuid, int port)
        : name_(std::move(name)), uuid_(std::move(uuid)), port_(port) {}
    ~SanitizedRenderer() {
        process_.kill();
        process_.waitForFinished(10000);
    }
    SanitizedRenderer(const SanitizedRenderer&) = delete;
    SanitizedRenderer& operator=(const SanitizedRenderer&) = delete;

    // Its output goes to `log`.
    bool start(const std::string& log) {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setStandardOutputFile(QString::fromStdString(log));
        process_.start(QString::fromStdString(toolPath("gmediarender")),
                       {"-I", "qv0", "-f", QString::fromStdString(name_), "-u", QString::fromStdString(uuid_), "-p",
                        QString::number(port_), "--gstout-audiosink", "fakesink"});
        return process_.waitForStarted(10000);
    }

private:
    std::string name_, uuid_;
    int port_;
    QProcess process_;
};

}  // namespace quavel::test
