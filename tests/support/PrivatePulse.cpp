#include "support/PrivatePulse.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>

#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTest>

#include <fstream>
#include <thread>

#include "Platform/AudioPriority.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

namespace quavel::test {

PrivatePulse::PrivatePulse(const std::vector<std::string>& commands) : dir_(makeTempDir("pulse")) {
    if (QStandardPaths::findExecutable("pulseaudio").isEmpty()) return;
    installed_ = true;
    ::mkdir((dir_ + "/run").c_str(), 0700);
    server_ = "unix:" + dir_ + "/run/native";
    start(commands);
}

void PrivatePulse::start(const std::vector<std::string>& commands) {
    ready_ = false;
    {
        std::ofstream script(dir_ + "/server.pa");
        script << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << dir_ << "/run/native\n";
        for (const auto& c : commands) script << c << "\n";
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(dir_));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir_ + "/run"));
    env.insert("PULSE_RUNTIME_PATH", QString::fromStdString(dir_ + "/run/pulse"));
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", QString::fromStdString("unix:path=" + dir_ + "/no-bus"));
    // No session bus, nor one D-Bus would start for it over a display (the
    // test's own): a second server would find the first's name taken there and end.
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    env.remove("DISPLAY");
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QString::fromStdString(toolPath("pulseaudio")),
                   {"-n", "-F", QString::fromStdString(dir_ + "/server.pa"), "--daemonize=no", "--exit-idle-time=-1",
                    "--disallow-exit=1", "--log-level=error"});
    if (!process_.waitForStarted(10000)) return;
    ready_ = QTest::qWaitFor([this] { return runTool("pactl", {"-s", server_, "info"}, 10).exitCode == 0; }, 20000);
}

void PrivatePulse::restart(const std::vector<std::string>& commands) {
    if (!installed_) return;
    kill();
    start(commands);
}

std::string PrivatePulse::why() const {
    if (ready_) return {};
    if (!installed_) return "PulseAudio is not installed (scripts/deps installs it)";
    return "the private PulseAudio server did not start, or did not answer within 20 s";
}

pid_t PrivatePulse::pid() const { return process_.state() == QProcess::NotRunning ? -1 : pid_t(process_.processId()); }

std::optional<std::string> PrivatePulse::ended() {
    if (!installed_ || !processEnded(process_, 0)) return std::nullopt;
    return process_.exitStatus() == QProcess::CrashExit ? "by signal " + std::to_string(process_.exitCode())
                                                         : "with exit code " + std::to_string(process_.exitCode());
}

void PrivatePulse::freeze(bool frozen) {
    if (const pid_t server = pid(); server > 0) ::kill(server, frozen ? SIGSTOP : SIGCONT);
}

bool PrivatePulse::holdMainThread(double seconds) {
    if (process_.state() == QProcess::NotRunning) return false;
    const pid_t main = pid_t(process_.processId());
    // The hold lasts `seconds` and no longer: its thread sleeps at the
    // real-time priority of an output thread, as a busy machine would wake an
    // ordinary one late (beside stress-ng a sleep of 80 ms took up to 1.8 s).
    bool held = false;
    std::thread holder([&] {
        raiseToAudioPriority();
        // A tracer stops the one thread it seizes; the process's others run on.
        if (::ptrace(PTRACE_SEIZE, main, nullptr, nullptr) != 0) return;
        int status = 0;
        held = ::ptrace(PTRACE_INTERRUPT, main, nullptr, nullptr) == 0 && ::waitpid(main, &status, __WALL) == main &&
               WIFSTOPPED(status);
        if (held) {
            const timespec span{time_t(seconds), long((seconds - double(time_t(seconds))) * 1e9)};
            ::nanosleep(&span, nullptr);
        }
        ::ptrace(PTRACE_DETACH, main, nullptr, nullptr);  // it goes on
    });
    holder.join();
    return held;
}

void PrivatePulse::kill() {
    process_.kill();
    process_.waitForFinished(10000);
}

PrivatePulse::~PrivatePulse() {
    if (process_.state() == QProcess::NotRunning) return;
    freeze(false);
    process_.terminate();
    if (!process_.waitForFinished(10000)) process_.kill();
}

}  // namespace quavel::test
