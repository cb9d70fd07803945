/*
 * Runs calls that may block for good on worker threads, so that a caller can stop waiting for
 * them. submit() gives a job to an idle worker or a new one through launch(), or queues it if it
 * must run, then sleeps in await(); serve() runs the job, marks its shared state returned and
 * wakes the waiters. That state is shared by caller and worker, so a call can be given up while it
 * goes on. Global registries let a quit reach waits on other threads. Where locks nest, a
 * registry's or a Cancel's is taken before an instance's mutex_.
 */
#include "Platform/BoundedCalls.h"
#include "Platform/ThreadTop.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

namespace quavel {

namespace {

using Clock = std::chrono::steady_clock;

// A negative or zero span gives the present moment, so a wait on it still checks its condition
// once.
std::chrono::steady_clock::time_point after(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(
                              std::chrono::duration<double>(seconds > 0 ? seconds : 0));
}

struct Peers {
    std::mutex mutex;
    std::map<std::string, BoundedCalls*> calls;  // never destroyed: calls given up may run at exit
};

Peers& peers() {
    // Held by pointer and not freed, so no static destructor takes it from threads that still run
    // at exit.
    static auto* all = new Peers();
    return *all;
}

// Every BoundedCalls alive, so that the start of a quit reaches their waits.
struct Instances {
    std::mutex mutex;
    std::set<BoundedCalls*> all;  // guarded by mutex
};

Instances& instances() {
    static auto* all = new Instances();
    return *all;
}

// The Sparing scopes alive, and when the first of them began (ticks of the
// steady clock; 0 while none lives).
std::atomic<int> g_sparing{0};
std::atomic<Clock::rep> g_sparingSince{0};
// When the quit began (ticks of the steady clock; 0 before).
std::atomic<Clock::rep> g_quitSince{0};

std::optional<Clock::time_point> sparingSince() {
    const Clock::rep since = g_sparingSince.load();
    if (since == 0) return std::nullopt;
    return Clock::time_point(Clock::duration(since));
}

// The Cancel of the innermost Scope on this thread, or null outside any.
thread_local BoundedCalls::Cancel* t_cancel = nullptr;

}  // namespace

BoundedCalls& BoundedCalls::shared() { return of(std::string()); }

// The reference stays valid after the lock goes, as entries are added to the map and not removed.
BoundedCalls& BoundedCalls::of(const std::string& peer) {
    Peers& all = peers();
    std::lock_guard lock(all.mutex);
    BoundedCalls*& calls = all.calls[peer];
    if (!calls) calls = new BoundedCalls();
    return *calls;
}

void BoundedCalls::quitBegins() {
    Clock::rep none = 0;
    // Only the first call finds 0 and stores its time; later ones change nothing. The floor of 1
    // keeps a real time from reading as "not begun".
    g_quitSince.compare_exchange_strong(none, std::max<Clock::rep>(Clock::now().time_since_epoch().count(), 1));
}

size_t BoundedCalls::drainAtQuit(size_t* atSilentPeers) {
    const Clock::rep since = g_quitSince.load();
    const Clock::time_point quit = since == 0 ? Clock::now() : Clock::time_point(Clock::duration(since));
    {
        Instances& live = instances();
        std::lock_guard lock(live.mutex);
        // Stops go first and reach instances outside the peer map as well; the drain below covers
        // the peer map alone. Both count from the same `quit`.
        for (BoundedCalls* calls : live.all) calls->stopCalls(quit);
    }
    return drainPeers([quit](BoundedCalls& calls) { return calls.drainForQuit(quit); }, atSilentPeers);
}

// The latest moment among the calls counted. If the span were 2 s and the quit began at 10 s, a
// call begun at 4 s would give 12 s and one begun at 11 s would give 13 s.
Clock::time_point BoundedCalls::quitDeadline(Clock::time_point quit, bool stoppable) const {
    const auto span = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kQuitSeconds));
    Clock::time_point deadline = quit + span;
    for (const Worker& worker : workers_)
        if (worker.serving && !worker.serving->returned && (!stoppable || worker.serving->stop))
            deadline = std::max(deadline, std::max(worker.serving->begun, quit) + span);
    // A call waiting its turn starts once one under way returns.
    if (!stoppable && !waiting_.empty()) deadline = std::max(deadline, Clock::now() + span);
    return deadline;
}

void BoundedCalls::stopCalls(Clock::time_point quit) {
    std::vector<std::function<void()>> stops;
    std::unique_lock lock(mutex_);
    // The stops are copied under the lock and run without it, because a worker needs mutex_ to
    // mark its call returned.
    for (const Worker& worker : workers_)
        if (worker.serving && worker.serving->stop && !worker.serving->returned) stops.push_back(worker.serving->stop);
    if (stops.empty()) return;
    lock.unlock();
    for (const auto& stop : stops) stop();
    lock.lock();
    changed_.wait_until(lock, quitDeadline(quit, true), [this] { return !stoppableUnderWay(); });
}

size_t BoundedCalls::drainForQuit(Clock::time_point quit) {
    std::unique_lock lock(mutex_);
    startWaiting();
    // The deadline is worked out once, before the wait, so queued jobs are allowed for by the
    // extra span in quitDeadline().
    changed_.wait_until(lock, quitDeadline(quit, false), [this] { return running_ == 0 && waiting_.empty(); });
    reap();
    return running_ + waiting_.size();
}

bool BoundedCalls::stoppableUnderWay() const {
    return std::any_of(workers_.begin(), workers_.end(), [](const Worker& worker) {
        return worker.serving && worker.serving->stop && !worker.serving->returned;
    });
}

size_t BoundedCalls::drainAll(double seconds, size_t* atSilentPeers) {
    const auto limit = after(seconds);
    return drainPeers(
        [limit](BoundedCalls& calls) {
            // Peers are drained in turn against one limit: of 5 s, a first peer that takes 3 s
            // leaves 2 s for the next. Past the limit the span is negative, which after() turns
            // into no wait.
            return calls.drain(std::chrono::duration<double>(limit - std::chrono::steady_clock::now()).count());
        },
        atSilentPeers);
}

size_t BoundedCalls::drainPeers(const std::function<size_t(BoundedCalls&)>& drain, size_t* atSilentPeers) {
    std::vector<BoundedCalls*> each;
    {
        Peers& all = peers();
        std::lock_guard lock(all.mutex);
        // Only pointers are copied under the lock, so of() is not held up during the drains. They
        // stay valid because instances in the map are not destroyed.
        for (const auto& [peer, calls] : all.calls) each.push_back(calls);
    }
    size_t left = 0;
    size_t silent = 0;
    for (BoundedCalls* calls : each) {
        if (calls->answering()) {
            left += drain(*calls);
        } else {
            const size_t underWay = calls->underWay();
            left += underWay;
            silent += underWay;
        }
    }
    if (atSilentPeers) *atSilentPeers = silent;
    return left;
}

void BoundedCalls::endIdleThreads(double seconds) {
    const auto limit = after(seconds);
    // Held throughout: one destroyed meanwhile waits to unlist itself.
    Instances& live = instances();
    std::lock_guard lock(live.mutex);
    // With `false` this waits for idle threads only; calls under way go on, and their threads end
    // after them because closing_ stays set.
    for (BoundedCalls* calls : live.all) calls->endThreads(limit, false);
}

BoundedCalls::Sparing::Sparing() {
    // Only the first of overlapping scopes sets the start time and wakes the waits; inner ones
    // just count.
    if (g_sparing.fetch_add(1) != 0) return;
    g_sparingSince = std::max<Clock::rep>(Clock::now().time_since_epoch().count(), 1);
    // Calls under way, on whichever thread, are looked at again.
    Instances& live = instances();
    std::lock_guard lock(live.mutex);
    for (BoundedCalls* calls : live.all) calls->nudge();
}

BoundedCalls::Sparing::~Sparing() {
    // The last scope to end clears the time, whatever order the scopes end in.
    if (g_sparing.fetch_sub(1) == 1) g_sparingSince = 0;
}

void BoundedCalls::Cancel::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    // Held across the nudges: a wait leaves the list only under this lock, so
    // the calls it waits on stay alive meanwhile.
    for (BoundedCalls* calls : waiting_) calls->nudge();
}

void BoundedCalls::Cancel::clear() { cancelled_ = false; }

bool BoundedCalls::Cancel::cancelled() const { return cancelled_; }

bool BoundedCalls::Cancel::waiting() const {
    std::lock_guard lock(mutex_);
    return !waiting_.empty();
}

// Remembers the Cancel it replaces, so nested scopes on a thread must end in reverse order.
BoundedCalls::Cancel::Scope::Scope(Cancel& cancel) : before_(std::exchange(t_cancel, &cancel)) {}

BoundedCalls::Cancel::Scope::~Scope() { t_cancel = before_; }

bool BoundedCalls::cancelledHere() { return t_cancel && t_cancel->cancelled(); }

// A cap of 0 becomes 1, as otherwise no job could ever launch and a queued one would wait for
// good.
BoundedCalls::BoundedCalls(size_t cap) : cap_(cap < 1 ? 1 : cap) {
    Instances& live = instances();
    std::lock_guard lock(live.mutex);
    live.all.insert(this);
}

BoundedCalls::~BoundedCalls() {
    {
        Instances& live = instances();
        std::lock_guard lock(live.mutex);
        // Unlisted before the threads end, so a quit, a Sparing or endIdleThreads() can no longer
        // find an object that is going away.
        live.all.erase(this);
    }
    endThreads(std::nullopt, true);
}

BoundedCalls::Outcome BoundedCalls::call(const std::string& name, double seconds, std::function<void()> work) {
    return submit(Job{name, std::move(work), nullptr, {}}, seconds, false);
}

BoundedCalls::Outcome BoundedCalls::call(const std::string& name, double seconds, std::function<void()> work,
                                         std::function<void()> stop) {
    auto state = std::make_shared<Job::State>();
    // Set before the job is submitted, so a stopCalls() on another thread sees the stop from the
    // moment the call is under way.
    state->stop = std::move(stop);
    return submit(Job{name, std::move(work), std::move(state), {}}, seconds, false);
}

BoundedCalls::Outcome BoundedCalls::release(const std::string& name, double seconds, std::function<void()> work,
                                            std::function<void()> stop) {
    auto state = std::make_shared<Job::State>();
    state->stop = std::move(stop);
    return submit(Job{name, std::move(work), std::move(state), {}}, seconds, true);
}

bool BoundedCalls::start(const std::string& name, std::function<void()> work) {
    Job job{name, std::move(work), std::make_shared<Job::State>(), threadPriority()};
    std::unique_lock lock(mutex_);
    reap();
    startWaiting();
    // A queue that is not empty refuses the job even under the cap, so it can't overtake releases
    // already waiting.
    if (running_ < cap_ && waiting_.empty() && launch(job)) return true;
    lock.unlock();
    job.work = nullptr;  // what it held goes here, outside the lock
    return false;
}

BoundedCalls::Outcome BoundedCalls::submit(Job job, double seconds, bool mustRun) {
    if (!job.state) job.state = std::make_shared<Job::State>();
    // Kept apart because launching or queueing moves the job away, while the wait below still
    // needs its state.
    const std::shared_ptr<Job::State> state = job.state;
    job.priority = threadPriority();
    Cancel* cancel = t_cancel;
    // The wait is listed with the thread's Cancel while it lasts, before the
    // lock is taken and after it is let go: a cancel takes the two in the
    // other order.
    struct Listed {
        Cancel* cancel;
        BoundedCalls* calls;
        Listed(Cancel* c, BoundedCalls* b) : cancel(c), calls(b) {
            if (!cancel) return;
            std::lock_guard lock(cancel->mutex_);
            cancel->waiting_.push_back(calls);
        }
        ~Listed() {
            if (!cancel) return;
            std::lock_guard lock(cancel->mutex_);
            cancel->waiting_.erase(std::find(cancel->waiting_.begin(), cancel->waiting_.end(), calls));
        }
        Listed(const Listed&) = delete;
        Listed& operator=(const Listed&) = delete;
    };
    // Declared before the lock, so it is destroyed after the lock is let go, which keeps the order
    // Cancel first, then mutex_.
    const Listed listed(cancel, this);
    const auto begun = Clock::now();
    std::unique_lock lock(mutex_);
    reap();
    startWaiting();
    const bool spared = (sparingSince() && silent()) || (cancel && cancel->cancelled());
    // A job that must run goes on even when spared; await() then returns at once and leaves it to
    // its thread.
    if (spared && !mustRun) return Outcome::refused;
    // launch() is tried only under the cap with nobody queued. If no thread can start, it leaves
    // the job whole, so it can still be queued.
    if (running_ >= cap_ || !waiting_.empty() || !launch(job)) {
        if (!mustRun) return Outcome::refused;
        waiting_.push_back(std::move(job));
    }
    if (await(lock, *state, begun, after(seconds))) return Outcome::finished;
    // Set under the same lock in which await() found the call not returned, so serve() sees the
    // mark and takes it off the count exactly once.
    state->givenUp = true;
    ++givenUp_;
    return Outcome::givenUp;
}

bool BoundedCalls::await(std::unique_lock<std::mutex>& lock, const Job::State& state, Clock::time_point begun,
                         Clock::time_point limit) {
    const Cancel* cancel = t_cancel;
    for (;;) {
        // Checked first, so a call that has returned counts as finished even if it was also
        // cancelled or its time ran out.
        if (state.returned) return true;
        if (cancel && cancel->cancelled()) return false;
        auto until = limit;
        if (const auto since = sparingSince()) {
            // Quitting: a peer known not to answer is not waited for, any other briefly.
            if (silent()) return false;
            // Counts from the later of scope and call: with a scope from 10 s, a call begun at 8 s
            // counts from 10 s and one begun at 12 s from 12 s. A caller's shorter limit still
            // holds.
            until = std::min(until, std::max(*since, begun) + std::chrono::duration_cast<Clock::duration>(
                                                                   std::chrono::duration<double>(kSparingSeconds)));
        }
        if (Clock::now() >= until) return false;
        changed_.wait_until(lock, until);
    }
}

void BoundedCalls::nudge() {
    // The quit and cancel flags are atomics outside mutex_. Taking it here means a waiter has
    // either not checked them yet or is already asleep, so the wake isn't lost.
    std::lock_guard lock(mutex_);
    changed_.notify_all();
}

bool BoundedCalls::launch(Job& job) {
    if (!idle_.empty()) {
        // Takes the thread that went idle last, so under light use the others run out their linger
        // and end.
        const auto worker = idle_.back();
        idle_.pop_back();
        worker->serving = job.state;
        // Filled in the same locked step that takes the worker off idle_, so even one whose linger
        // has just run out finds the job when it gets the lock.
        worker->next = std::move(job);
        worker->handed.notify_one();
        ++running_;
        return true;
    }
    auto self = workers_.emplace(workers_.end());
    self->serving = job.state;
    // Linux allows 15 bytes for a thread name besides the terminator, and pthread_setname_np
    // refuses longer ones.
    const std::string name = job.name.substr(0, 15);
    // Shared with the lambda so that the job can be taken back when the thread fails to start.
    auto held = std::make_shared<Job>(std::move(job));
    try {
        self->thread = std::thread([this, self, held] {
            // The calls catch their own; what the serving itself throws is said.
            try {
                serve(self, std::move(*held));
            } catch (...) {
                caughtAtThreadTop("Quavel.bounded");
            }
        });
    } catch (const std::system_error&) {
        workers_.erase(self);
        job = std::move(*held);
        return false;
    }
    // Named for its call from the start, not with its maker's name until it first runs.
    pthread_setname_np(self->thread.native_handle(), name.c_str());
    ++running_;
    return true;
}

void BoundedCalls::serve(std::list<Worker>::iterator self, Job job) {
    // One thread serves its call, then any waiting its turn.
    for (;;) {
        // At its caller's priority: this thread may have been made by another
        // (an ordinary thread's earlier call to the same peer).
        const ThreadPriority own = threadPriority();
        if (job.priority != own) setThreadPriority(job.priority);
        pthread_setname_np(pthread_self(), job.name.substr(0, 15).c_str());
        try {
            job.work();
        } catch (...) {
            // A call reports through what it captured; nothing escapes its thread.
        }
        // Dropped before the call is marked returned and without the lock, so a caller told
        // "finished" knows the captures are gone, and their destructors can't block the others.
        job.work = nullptr;  // what the call held goes with it, on this thread
        if (job.priority != own) setThreadPriority(own);
        std::unique_lock lock(mutex_);
        job.state->returned = true;
        if (job.state->givenUp) --givenUp_;
        self->serving.reset();
        changed_.notify_all();
        if (!waiting_.empty()) {
            // The queued job takes over this call's place, so running_ stays as it is.
            job = std::move(waiting_.front());
            waiting_.pop_front();
            self->serving = job.state;
            continue;
        }
        --running_;
        // Stays a while for the next call, named for what it does.
        pthread_setname_np(pthread_self(), "Quavel.idle");
        idle_.push_back(self);
        // With closing_ set the condition already holds, so the thread does not linger at all.
        self->handed.wait_until(lock, after(kLinger), [&] { return self->next.has_value() || closing_; });
        // A job handed over comes before closing or timing out, since launch() has already counted
        // it as running.
        if (self->next) {
            job = std::move(*self->next);
            self->next.reset();
            continue;
        }
        // Still listed here, because launch() unlists a worker only together with giving it a job.
        idle_.erase(std::find(idle_.begin(), idle_.end(), self));
        self->ended = true;
        changed_.notify_all();
        return;
    }
}

void BoundedCalls::startWaiting() {
    while (!waiting_.empty() && running_ < cap_) {
        // On failure the job stays at the front and keeps its turn; a later call, start or drain
        // tries again.
        if (!launch(waiting_.front())) return;
        waiting_.pop_front();
    }
}

void BoundedCalls::reap() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (!it->ended) {
            ++it;
            continue;
        }
        // `ended` is set under mutex_ as the thread's last step, so whoever sees it here knows the
        // thread needs the lock no more, and joining while holding it can't deadlock.
        if (it->thread.joinable()) it->thread.join();
        it = workers_.erase(it);
    }
}

size_t BoundedCalls::underWay() const {
    std::lock_guard lock(mutex_);
    return running_ + waiting_.size();
}

void BoundedCalls::answered(bool yes) {
    std::lock_guard lock(mutex_);
    // Touches only this mark: a call given up keeps the peer silent until it returns, even after
    // answered(true).
    unanswered_ = !yes;
}

bool BoundedCalls::answering() const {
    std::lock_guard lock(mutex_);
    return !silent();
}

bool BoundedCalls::awaitingGivenUp() const {
    std::lock_guard lock(mutex_);
    return givenUp_ > 0;
}

bool BoundedCalls::silent() const { return givenUp_ > 0 || unanswered_; }

size_t BoundedCalls::drain(double seconds) {
    const auto limit = after(seconds);
    std::unique_lock lock(mutex_);
    // Queued jobs may have been left by a thread that failed to start, so they get another try
    // before the wait.
    startWaiting();
    changed_.wait_until(lock, limit, [this] { return running_ == 0 && waiting_.empty(); });
    reap();
    return running_ + waiting_.size();
}

size_t BoundedCalls::close(double seconds) { return endThreads(after(seconds), true); }

size_t BoundedCalls::endThreads(std::optional<Clock::time_point> limit, bool withCalls) {
    std::unique_lock lock(mutex_);
    // Never reset: later calls still run, but their threads end with them.
    closing_ = true;
    for (const auto& worker : idle_) worker->handed.notify_one();
    startWaiting();
    const auto ended = [this, withCalls] {
        // Workers leave idle_ as they end, so with `withCalls` this holds only when no worker has
        // anything left to do, and reap() can join them all.
        return idle_.empty() && (!withCalls || (running_ == 0 && waiting_.empty()));
    };
    if (limit)
        changed_.wait_until(lock, *limit, ended);
    else
        changed_.wait(lock, ended);
    reap();
    return running_ + waiting_.size();
}

}  // namespace quavel
