#include "Platform/Pulse/ServerCheck.h"

#include <pulse/pulseaudio.h>

#include <memory>
#include <mutex>


namespace quavel::pulse {

namespace {

// One connection on a loop of our own, which end() wakes from any thread.
class Check {
public:
    // Runs until the server answers or refuses, or end() is called.
    void run(const std::string& server) {
        pa_mainloop* loop = pa_mainloop_new();
        if (!loop) return;
        {
            std::lock_guard lock(mutex_);
            if (!ended_) loop_ = loop;
        }
        if (loop_) connect(loop, server);
        {
            std::lock_guard lock(mutex_);
            loop_ = nullptr;
        }
        pa_mainloop_free(loop);
    }
    void end() {
        std::lock_guard lock(mutex_);
        ended_ = true;
        if (loop_) pa_mainloop_wakeup(loop_);
    }

private:
    void connect(pa_mainloop* loop, const std::string& server) {
        pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Quavel");
        if (!context) return;
        const std::string address = server.empty() ? std::string() : "unix:" + server;
        if (pa_context_connect(context, address.empty() ? nullptr : address.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
            for (;;) {
                const pa_context_state_t state = pa_context_get_state(context);
                if (state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state)) break;
                {
                    std::lock_guard lock(mutex_);
                    if (ended_) break;
                }
                if (pa_mainloop_iterate(loop, 1, nullptr) < 0) break;
            }
            pa_context_disconnect(context);
        }
        pa_context_unref(context);
    }

    std::mutex mutex_;
    pa_mainloop* loop_ = nullptr;  // guarded by mutex_: while it runs
    bool ended_ = false;           // guarded by mutex_
};

}  // namespace

BoundedCalls::Outcome checkServer(const std::string& server, BoundedCalls& calls, double seconds) {
    auto check = std::make_shared<Check>();
    return calls.call("Quavel.pcmCheck", seconds, [check, server] { check->run(server); }, [check] { check->end(); });
}

}  // namespace quavel::pulse
