#include "Platform/Pulse/ServerCheck.h"

#include <pulse/pulseaudio.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

namespace quavel::pulse {

namespace {

// One connection on a loop of our own, which end() wakes from any thread.
class Check {
public:
    // Runs until the server answers (true) or refuses, or end() is called.
    bool run(const std::string& server) {
        pa_mainloop* loop = pa_mainloop_new();
        if (!loop) return false;
        bool started = false;
        {
            std::lock_guard lock(mutex_);
            if (!ended_) {
                loop_ = loop;
                started = true;
            }
        }
        const bool answered = started && connect(loop, server);
        {
            std::lock_guard lock(mutex_);
            loop_ = nullptr;
        }
        pa_mainloop_free(loop);
        return answered;
    }
    void end() {
        std::lock_guard lock(mutex_);
        ended_ = true;
        if (loop_) pa_mainloop_wakeup(loop_);
    }

private:
    bool connect(pa_mainloop* loop, const std::string& server) {
        pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Quavel");
        if (!context) return false;
        bool answered = false;
        const std::string address = server.empty() ? std::string() : "unix:" + server;
        if (pa_context_connect(context, address.empty() ? nullptr : address.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
            for (;;) {
                const pa_context_state_t state = pa_context_get_state(context);
                answered = state == PA_CONTEXT_READY;
                if (answered || !PA_CONTEXT_IS_GOOD(state)) break;
                {
                    std::lock_guard lock(mutex_);
                    if (ended_) break;
                }
                if (pa_mainloop_iterate(loop, 1, nullptr) < 0) break;
            }
            pa_context_disconnect(context);
        }
        pa_context_unref(context);
        return answered;
    }

    std::mutex mutex_;
    pa_mainloop* loop_ = nullptr;  // guarded by mutex_: while it runs
    bool ended_ = false;           // guarded by mutex_
};

}  // namespace

BoundedCalls::Outcome checkServer(const std::string& server, BoundedCalls& calls, double seconds) {
    auto check = std::make_shared<Check>();
    // An answer clears the mark of a server known not to answer, as any call's
    // answer does (one given up here answers when the server is back).
    BoundedCalls* peer = &calls;
    const auto work = [check, server, peer] {
        if (check->run(server)) peer->answered(true);
    };
    return calls.call("Quavel.pcmCheck", seconds, work, [check] { check->end(); });
}

void endConnections(const std::string& server) {
    if (server.empty()) return;
    std::error_code error;
    const std::filesystem::path socket = std::filesystem::canonical(server, error);
    if (error) return;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        int domain = 0;
        socklen_t size = sizeof domain;
        if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) != 0 || domain != AF_UNIX) continue;
        // A client's peer is named by the path the server listens on.
        sockaddr_un peer{};
        size = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0 ||
            size <= offsetof(sockaddr_un, sun_path) || peer.sun_path[0] == '\0')
            continue;
        const std::string path(peer.sun_path, ::strnlen(peer.sun_path, size - offsetof(sockaddr_un, sun_path)));
        std::error_code unknown;
        if (std::filesystem::canonical(path, unknown) == socket) ::shutdown(fd, SHUT_RDWR);
    }
}

}  // namespace quavel::pulse
