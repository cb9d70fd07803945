#include "Bridge/AppProcess.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Platform/UniqueFd.h"

namespace quavel::mcp {

std::string ownFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

bool processIs(pid_t pid, const std::string& name, uid_t uid, const std::string& procRoot) {
    if (pid <= 0) return false;
    const std::string base = procRoot + "/" + std::to_string(pid);
    struct stat st {};
    if (::stat(base.c_str(), &st) != 0 || st.st_uid != uid) return false;
    std::ifstream comm(base + "/comm");
    std::string processName;
    return std::getline(comm, processName) && processName == name;
}

bool startDetached(const std::string& program, std::string* error) {
    auto fail = [&](const char* call, int err) {
        if (error) *error = std::string(call) + "(" + program + "): " + std::strerror(err);
        return false;
    };
    // The grandchild reports a failed exec through this pipe; a successful
    // exec closes it (close-on-exec), so the parent reads end-of-file.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return fail("pipe2", errno);
    UniqueFd reportRead(report[0]), reportWrite(report[1]);
    // Everything the children need is ready before fork: after it only
    // async-signal-safe calls are made.
    UniqueFd devNull(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!devNull) return fail("open(/dev/null)", errno);
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
    // The program starts as from a shell: SIGPIPE, which the bridge ignores,
    // at its default and no signal blocked.
    sigset_t noSignals;
    sigemptyset(&noSignals);

    const pid_t child = ::fork();
    if (child < 0) return fail("fork", errno);
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
        // Orphaned at once: init reaps it, and it can never regain a terminal.
        ::dup2(devNull.get(), 0);
        ::dup2(devNull.get(), 1);
        ::dup2(devNull.get(), 2);
        const int keep = reportWrite.get();
        // Close every inherited descriptor but the report pipe (close-on-exec).
        if (keep > 3) ::syscall(SYS_close_range, 3u, unsigned(keep - 1), 0u);
        ::syscall(SYS_close_range, unsigned(keep + 1), ~0u, 0u);
        ::signal(SIGPIPE, SIG_DFL);
        ::sigprocmask(SIG_SETMASK, &noSignals, nullptr);
        ::execv(argv[0], argv);
        const int err = errno;
        [[maybe_unused]] ssize_t n = ::write(keep, &err, sizeof err);
        ::_exit(127);
    }
    reportWrite.reset();
    devNull.reset();
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int execError = 0;
    ssize_t n;
    while ((n = ::read(reportRead.get(), &execError, sizeof execError)) < 0 && errno == EINTR) {
    }
    if (n == ssize_t(sizeof execError)) return fail("execv", execError);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return fail("fork", EAGAIN);
    return true;
}

}  // namespace quavel::mcp
