/*
 * Starts a second copy of the running program and makes it wait until the first has let go. The
 * two sides meet through one environment variable: startSuccessor puts this process's id there for
 * the child, and awaitParent in the child reads it, removes it and polls. Relaunching finds the
 * executable first, starts the successor next and quits last, so a failed start leaves this
 * process running.
 */
#include "Platform/Relaunch.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <thread>

#include <unistd.h>

namespace quavel::Relaunch {

namespace {

constexpr const char* kParentVariable = "QUAVEL_RELAUNCH_PARENT";

bool processEnded(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // A process that is gone has no stat file, so failing to read it counts as ended.
    if (!stat || !std::getline(stat, line)) return true;
    // The state follows the command name, which is in parentheses and may hold spaces.
    const size_t close = line.rfind(')');
    // In "7 (a) b) S 1" the last parenthesis is the one before S, and the state sits two
    // characters after it.
    if (close == std::string::npos || close + 2 >= line.size()) return true;
    const char st = line[close + 2];
    // A zombie keeps its /proc entry until it is reaped, though it no longer runs.
    return st == 'Z' || st == 'X';
}

}  // namespace

std::string executablePath(const std::string& link) {
    std::error_code ec;
    std::string target = std::filesystem::read_symlink(link, ec).string();
    if (ec) return {};
    // The kernel marks a file replaced or removed since it was started.
    constexpr std::string_view kGone = " (deleted)";
    if (target.ends_with(kGone)) {
        const std::string path = target.substr(0, target.size() - kGone.size());
        // Drops the suffix only when a regular file now stands at the path; otherwise the link's
        // text is returned unchanged.
        if (std::filesystem::is_regular_file(path, ec)) return path;
    }
    return target;
}

bool relaunch(const Hooks& hooks) {
    const std::string program = executablePath();
    if (program.empty() || !hooks.start || !hooks.start(program)) return false;
    if (hooks.quit) hooks.quit();
    return true;
}

bool startSuccessor(const std::string& program, const std::vector<std::string>& arguments) {
    QProcess process;
    process.setProgram(QString::fromStdString(program));
    QStringList list;
    for (const std::string& a : arguments) list << QString::fromStdString(a);
    process.setArguments(list);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kParentVariable), QString::number(::getpid()));
    process.setProcessEnvironment(env);
    return process.startDetached();
}

bool relaunch() {
    Hooks hooks;
    hooks.start = [](const std::string& program) { return startSuccessor(program); };
    hooks.quit = [] {
        if (QCoreApplication::instance()) QCoreApplication::quit();
    };
    return relaunch(hooks);
}

Parent awaitParent(double maxSeconds, const std::function<bool()>& letGo) {
    const char* value = std::getenv(kParentVariable);
    if (!value) return Parent::none;
    const long pid = std::strtol(value, nullptr, 10);
    // Our own children must not wait for us.
    ::unsetenv(kParentVariable);
    if (pid <= 0 || pid == ::getpid()) return Parent::ended;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
    for (;;) {
        // Tested before the deadline, so even a wait of zero seconds asks once.
        if ((letGo && letGo()) || processEnded(static_cast<pid_t>(pid))) return Parent::ended;
        if (std::chrono::steady_clock::now() >= deadline) return Parent::running;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace quavel::Relaunch
