#pragma once
// One named thread that waits on sockets with poll(2) and runs, one at a
// time, the handlers of ready sockets, the tasks posted to it and its timers.
// The timers read an injectable clock. On the real clock the thread sleeps
// until there is work (a socket, a task, the first timer due); on another one
// it looks at the clock at least every 0.1 s while a timer is pending, so a
// test that moves a manual clock sees them fire without waiting their time. The thread never takes SIGPIPE: a
// write to a peer that reset fails with EPIPE whoever makes it.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/UniqueFd.h"

namespace quavel {

class Clock;

class PollThread {
public:
    using ReadyHandler = std::function<void(short revents)>;

    // name is the thread's name (the kernel keeps its first 15 bytes).
    PollThread(std::string name, const Clock& clock);
    // Stops the thread and joins it, if stop() has not; not on the thread itself.
    ~PollThread();
    PollThread(const PollThread&) = delete;
    PollThread& operator=(const PollThread&) = delete;

    // Any thread. An exception a task throws is logged and goes no further.
    void post(std::function<void()> fn);
    // Runs fn once `seconds` have passed on the clock's monotonic time. Any thread.
    void after(double seconds, std::function<void()> fn);

    // Waits until the thread has run the tasks posted before the call and the
    // timers due by now on its clock (what those queue in turn may still be
    // pending). Returns at once once stopped. Not on the thread itself.
    void sync();

    // The thread itself only: calls onReady with poll's revents whenever fd
    // is ready for `events`; replaces an earlier watch of fd.
    void watch(int fd, short events, ReadyHandler onReady);
    void unwatch(int fd);

    // Ends the thread after the task or handler under way and joins it; tasks
    // and timers not run yet are dropped, posts from now on too, watched
    // descriptors stay open. Not on the thread itself; a second call does nothing.
    void stop();

    bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    struct Watch {
        short events;
        uint64_t serial;
        ReadyHandler onReady;
    };
    void run();
    void wake();
    int timeoutMs();

    const Clock& clock_;
    const std::string name_;
    UniqueFd wakeFd_;
    std::mutex mutex_;
    std::vector<std::function<void()>> posted_;             // guarded by mutex_
    std::multimap<double, std::function<void()>> timers_;   // guarded by mutex_
    bool stopping_ = false;                                 // guarded by mutex_
    std::map<int, Watch> watches_;                          // the thread only
    uint64_t nextSerial_ = 1;                               // the thread only
    std::thread thread_;
};

}  // namespace quavel
