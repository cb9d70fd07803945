// Finding the application among this user's processes and starting it fully
// detached, so that nothing it prints can reach the bridge's protocol channel.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "Bridge/AppProcess.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

using namespace quavel::mcp;
namespace fs = std::filesystem;

namespace {

// A child process that carries the given name until killed.
pid_t namedChild(const std::string& name) {
    // The pipe works as a handshake: the child sends one byte only after its name is set, and the
    // parent returns only after reading it. Without this a test could look the process up while it
    // still carries the test program's name.
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_NAME, name.c_str());
        [[maybe_unused]] ssize_t n = ::write(ready[1], "x", 1);
        // pause() comes back after a handled signal, hence the loop. The child must never fall
        // through into the test code it shares with its parent.
        for (;;) ::pause();
    }
    char c;
    [[maybe_unused]] ssize_t n = ::read(ready[0], &c, 1);
    ::close(ready[0]);
    ::close(ready[1]);
    return pid;
}

// Kills and also reaps. Until waitpid() collects it, a killed child stays in /proc as a zombie
// with its pid and name, and a check that it is gone could still find it.
void stop(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Polls for up to 1000 rounds of 10 ms, about ten seconds, and returns the whole text once it
// holds a newline. A missing, empty or unterminated file just means another round; nullopt means
// time ran out.
std::optional<std::string> waitForFile(const std::string& path) {
    for (int i = 0; i < 1000; ++i) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        if (in && s.str().find('\n') != std::string::npos) return s.str();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

// Only the process named in api.json counts, and only when it is this
// user's and carries the application's name: another process of that name
// (a copy with another data folder) is not the one the bridge talks to.
TEST(AppProcess, MatchesOnlyTheGivenProcessOfThisUserAndName) {
    // At most eight characters, well within the 15 the kernel keeps of a process name, so nothing
    // is cut off. The pid keeps test runs side by side from sharing a name.
    const std::string name = "qvt" + std::to_string(::getpid() % 100000);
    const pid_t child = namedChild(name);
    // Same name and same user as the child, so only the pid tells them apart.
    const pid_t twin = namedChild(name);
    ASSERT_GT(child, 0);
    ASSERT_GT(twin, 0);
    // Each false row changes one thing in the first row: the user, the name or the pid. With the
    // name qvt4242, the shortened row asks for qvt424, which a prefix comparison would accept.
    const struct {
        const char* what;
        pid_t pid;
        std::string name;
        uid_t uid;
        bool matches;
    } cases[] = {
        {"the process itself", child, name, ::geteuid(), true},
        {"another user's", child, name, ::geteuid() + 1, false},
        {"a name that only starts alike", child, name.substr(0, name.size() - 1), ::geteuid(), false},
        {"a process of another name", ::getpid(), name, ::geteuid(), false},
        {"no process", 0, name, ::geteuid(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(processIs(c.pid, c.name, c.uid), c.matches) << c.what;
    stop(child);
    // The twin still runs under this name, so a search by name alone would answer true here.
    EXPECT_FALSE(processIs(child, name, ::geteuid())) << "gone";
    EXPECT_TRUE(processIs(twin, name, ::geteuid()));
    stop(twin);
}

TEST(AppProcess, ReportsTheFolderOfTheRunningProgram) {
    EXPECT_EQ(ownFolder(), fs::read_symlink("/proc/self/exe").parent_path().string());
}

TEST(AppProcess, StartsTheProgramDetachedWithoutAShell) {
    // A folder name a shell would split and run part of.
    const std::string dir = quavel::test::makeTempDir("app") + "/a b;touch pwned";
    fs::create_directories(dir);
    const std::string report = dir + "/report.json";
    const std::string program = dir + "/quavel";
    // The kernel does not search PATH for the interpreter of a #! line, so the script needs its
    // full path.
    const std::string python = quavel::test::toolPath("python3");
    ASSERT_FALSE(python.empty());
    // The script reports its own pid, parent, session and the target of each open descriptor. It
    // writes under a temporary name and renames, so the waiting test sees either no report or a
    // complete one.
    std::ofstream(program) << "#!" << python << R"(
import json, os
fds = {}
for n in os.listdir('/proc/self/fd'):
    try:
        fds[n] = os.readlink('/proc/self/fd/' + n)
    except OSError:
        pass  # the listing's own descriptor, closed by now
here = os.path.dirname(os.path.abspath(__file__))
report = {'pid': os.getpid(), 'ppid': os.getppid(), 'sid': os.getsid(0), 'fds': fds}
with open(os.path.join(here, 'report.json.tmp'), 'w') as f:
    f.write(json.dumps(report) + '\n')
os.rename(os.path.join(here, 'report.json.tmp'), os.path.join(here, 'report.json'))
)";
    ::chmod(program.c_str(), 0755);
    // A descriptor this process holds open without close-on-exec.
    const std::string marker = dir + "/marker";
    // Without O_CLOEXEC this descriptor would survive fork and exec, and the program would list
    // the marker's path among its own.
    const int leaky = ::open(marker.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(leaky, 0);

    std::string error;
    ASSERT_TRUE(startDetached(program, &error)) << error;
    ::close(leaky);
    const auto text = waitForFile(report);
    ASSERT_TRUE(text) << "the program did not run";
    const auto r = nlohmann::json::parse(*text);
    for (const char* fd : {"0", "1", "2"}) EXPECT_EQ(r["fds"][fd], "/dev/null") << fd;
    for (const auto& [fd, target] : r["fds"].items()) EXPECT_NE(target, marker) << "descriptor " << fd << " leaked";
    EXPECT_NE(r["sid"], ::getsid(0)) << "a session of its own";
    EXPECT_NE(r["sid"], r["pid"]) << "not a session leader, so it can never take a terminal";
    // The program has been handed to another parent, so this process is not left to reap it.
    EXPECT_NE(r["ppid"], ::getpid());
    EXPECT_FALSE(fs::exists(fs::path(dir).parent_path() / "a b;touch pwned" / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
}

// The bridge ignores SIGPIPE (a client that closes its output must not kill
// it mid-reply); the program it starts begins with the signal at its default,
// neither ignored nor blocked.
TEST(AppProcess, TheProgramStartsWithSigpipeAtItsDefault) {
    const std::string dir = quavel::test::makeTempDir("app");
    const std::string program = dir + "/quavel";
    // /proc/self here is grep itself, which inherits the ignored and blocked signals from the
    // shell and so shows what the program was started with.
    std::ofstream(program) << "#!/bin/sh\ngrep -E '^Sig(Ign|Blk):' /proc/self/status > \"$0.tmp\"\n"
                              "mv \"$0.tmp\" \"$0.status\"\n";
    ::chmod(program.c_str(), 0755);

    struct sigaction ignore {}, before {};
    // An ignored signal and a blocked one both pass through fork and exec, so the test sets up
    // both and the start has to undo both.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &before);
    sigset_t pipe, mask;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe, &mask);
    std::string error;
    // The result is kept and asserted only after mask and handler are restored. A failing ASSERT
    // leaves the test at once and would leave SIGPIPE ignored for the tests that follow.
    const bool started = startDetached(program, &error);
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    ::sigaction(SIGPIPE, &before, nullptr);
    ASSERT_TRUE(started) << error;

    const auto text = waitForFile(program + ".status");
    ASSERT_TRUE(text) << "the program did not run";
    std::istringstream lines(*text);
    std::map<std::string, unsigned long long> masks;
    for (std::string key, hex; lines >> key >> hex;) masks[key] = std::stoull(hex, nullptr, 16);
    // Signal n is bit n - 1 of the mask: SIGPIPE is 13, so the bit is 1 << 12, or 0x1000.
    const unsigned long long bit = 1ull << (SIGPIPE - 1);
    // Both lines must have been read, because looking up a missing key in the map yields 0 and the
    // checks below would pass on nothing.
    ASSERT_EQ(masks.size(), 2u) << *text;
    EXPECT_EQ(masks["SigIgn:"] & bit, 0u) << "SIGPIPE ignored in the program";
    EXPECT_EQ(masks["SigBlk:"] & bit, 0u) << "SIGPIPE blocked in the program";
}

TEST(AppProcess, AProgramThatCannotRunIsReported) {
    const std::string dir = quavel::test::makeTempDir("app");
    std::ofstream(dir + "/plain") << "not a program";
    ::chmod((dir + "/plain").c_str(), 0644);
    // One path does not exist, the other exists but has no execute permission. Both must fail
    // before startDetached() returns, with the path in the message.
    for (const std::string& program : {dir + "/missing", dir + "/plain"}) {
        std::string error;
        EXPECT_FALSE(startDetached(program, &error)) << program;
        EXPECT_NE(error.find(program), std::string::npos) << error;
    }
}

}  // namespace
