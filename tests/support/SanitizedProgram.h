#pragma once
// The program built under AddressSanitizer and UndefinedBehaviorSanitizer
// (asan_quavel), made ready to start as the tests run it: on the private
// display, ended by the first report of either sanitizer, in English, with
// its online services at the stand-ins.

#include <string>

#include "API/endtoend/RunningQuavel.h"
#include "support/FakeMusicServices.h"
#include "support/PrivateDisplay.h"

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

}  // namespace quavel::test
