#pragma once
// MPD as a benchmark peer: started by the benchmark itself (never as a system
// service) with a private configuration in the benchmark's folder, a null
// audio output unless told otherwise, and its control socket in the same
// folder. Its CPU time is read from /proc while it runs.

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Platform/UniqueFd.h"

extern char** environ;

namespace quavel::bench {

// CPU seconds (user + system) that a /proc stat file counts; -1 when unknown.
inline double cpuOfStat(const std::string& path) {
    std::ifstream in(path);
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
    double utime = 0, stime = 0;
    fields >> utime >> stime;
    return (utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

// CPU seconds a running process has used so far, all its threads; -1 when unknown.
inline double processCpuOf(pid_t pid) { return cpuOfStat("/proc/" + std::to_string(pid) + "/stat"); }

// The same for its main thread alone (where a Qt program draws).
inline double mainThreadCpuOf(pid_t pid) {
    return cpuOfStat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
}

// Resident set size of a running process in MiB; -1 when unknown.
inline double residentMiBOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return -1;
}

class MpdPeer {
public:
    // dir: a folder of the benchmark's own; music: the music_directory.
    // output: the audio_output block (a null output by default).
    MpdPeer(const std::string& dir, const std::string& music,
            const std::string& output = "audio_output {\n  type \"null\"\n  name \"null\"\n}\n")
        : dir_(dir), socket_(dir + "/mpd.sock") {
        std::ofstream conf(dir + "/mpd.conf");
        conf << "music_directory \"" << music << "\"\n"
             << "db_file \"" << dir << "/mpd.db\"\n"
             << "log_file \"" << dir << "/mpd.log\"\n"
             << "state_file \"" << dir << "/mpd.state\"\n"
             << "bind_to_address \"" << socket_ << "\"\n"
             << "zeroconf_enabled \"no\"\n"
             << "auto_update \"no\"\n"
             << output;
    }
    ~MpdPeer() { stop(); }
    MpdPeer(const MpdPeer&) = delete;
    MpdPeer& operator=(const MpdPeer&) = delete;

    // Starts mpd in the foreground and waits until its socket answers.
    bool start() {
        std::vector<std::string> argv = {"mpd", "--no-daemon", dir_ + "/mpd.conf"};
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawnp(&pid_, "mpd", &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            pid_ = 0;
            return false;
        }
        for (int i = 0; i < 2000; ++i) {
            if (connect()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    pid_t pid() const { return pid_; }
    double cpu() const { return pid_ > 0 ? processCpuOf(pid_) : -1; }
    double residentMiB() const { return pid_ > 0 ? residentMiBOf(pid_) : -1; }

    // Sends one command; returns the reply up to "OK" or "ACK" (empty when the connection failed).
    std::string command(const std::string& line) {
        if (!fd_ && !connect()) return {};
        const std::string out = line + "\n";
        if (::write(fd_.get(), out.data(), out.size()) != ssize_t(out.size())) return {};
        std::string reply;
        char buf[4096];
        for (;;) {
            if (reply == "OK\n" || ends(reply, "\nOK\n") || reply.rfind("ACK", 0) == 0 || reply.find("\nACK") != std::string::npos)
                return reply;
            const ssize_t n = ::read(fd_.get(), buf, sizeof buf);
            if (n <= 0) return {};
            reply.append(buf, size_t(n));
        }
    }

    // Waits (polling every 10 ms) until no database update runs; the update
    // must already have been asked for.
    void waitForUpdate() {
        while (command("status").find("updating_db:") != std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // The value of one "key: value" line of a reply; empty when absent.
    static std::string field(const std::string& reply, const std::string& key) {
        const size_t at = reply.find("\n" + key + ": ") != std::string::npos ? reply.find("\n" + key + ": ") + 1
                          : reply.rfind(key + ": ", 0) == 0                 ? 0
                                                                            : std::string::npos;
        if (at == std::string::npos) return {};
        const size_t from = at + key.size() + 2;
        return reply.substr(from, reply.find('\n', from) - from);
    }

    void stop() {
        fd_.reset();
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = 0;
    }

private:
    static bool ends(const std::string& s, const std::string& tail) {
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    }
    bool connect() {
        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (socket_.size() >= sizeof addr.sun_path) return false;
        socket_.copy(addr.sun_path, socket_.size());
        if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
        char greeting[256];
        const ssize_t n = ::read(fd.get(), greeting, sizeof greeting);  // "OK MPD 0.23.x"
        if (n <= 0) return false;
        fd_ = std::move(fd);
        return true;
    }

    std::string dir_;
    std::string socket_;
    pid_t pid_ = 0;
    UniqueFd fd_;
};

}  // namespace quavel::bench
