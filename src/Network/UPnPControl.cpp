#include "Network/UPnPControl.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "Engine/LocalCache.h"
#include "Network/MediaServer.h"
#include "Platform/BoundedCalls.h"
#include "Platform/Clock.h"
#include "Platform/Http.h"
#include "Platform/MainLoop.h"
#include "Platform/SerialQueue.h"

namespace quavel {
namespace {

// The device a control URL reaches: its scheme, host and port.
std::string deviceOf(const std::string& url) {
    const size_t scheme = url.find("://");
    const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t end = url.find_first_of("/?#", start);
    std::string device = url.substr(0, end);
    for (char& c : device)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return device;
}

// Each device's requests go in order, so a Pause sent after a Play reaches it
// after that Play; a renderer's requests outlive it (its final Stop), and a
// drain at quit waits a bounded time for them. A device has a thread while
// it has requests waiting (BoundedCalls, per device; the thread stays a
// while for the next, so the polls of a device come from one), so one that never
// answers holds up no other device. A device that does not answer costs at
// most kWaiting requests: a newer volume or seek takes the place of one still
// waiting, and past that bound a request is answered at once as not sent.
// One sent at once goes beside the lane, on a thread of its own. At quit the
// lanes are cut: what is under way is cancelled, nothing is sent or answered
// after, and every device's threads are joined.
class Lanes {
public:
    static constexpr size_t kWaiting = 32;

    struct Job {
        std::string replaces;  // a later job of the same key takes its place while it waits; empty: none
        bool atOnce = false;   // beside the lane: on a thread of its own, now
        // Sends the request, or with a reason answers it as not sent.
        std::function<void(const char* notSent)> run;
    };

    void add(const std::string& device, Job job) {
        {
            std::lock_guard lock(mutex_);
            if (!cut_) devices_.insert(device);
        }
        if (cut()) return job.run("the program is quitting");
        if (job.atOnce) {
            auto held = std::make_shared<Job>(std::move(job));
            const auto run = [held] {
                try {
                    held->run(nullptr);
                } catch (const std::exception&) {
                    // Lost like a request the device never answered.
                }
            };
            if (!callsOf(device).start("Quavel.upnpNow", run))
                held->run("no thread could start");
            return;
        }
        std::vector<std::pair<Job, const char*>> unsent;
        bool startDrain = false;
        {
            std::lock_guard lock(mutex_);
            Lane& lane = lanes_[device];
            const auto same = job.replaces.empty()
                                  ? lane.waiting.end()
                                  : std::find_if(lane.waiting.begin(), lane.waiting.end(),
                                                 [&](const Job& j) { return j.replaces == job.replaces; });
            if (same != lane.waiting.end()) {
                unsent.emplace_back(std::move(*same), "replaced by a newer request");
                lane.waiting.erase(same);
                lane.waiting.push_back(std::move(job));
            } else if (lane.waiting.size() >= kWaiting) {
                unsent.emplace_back(std::move(job), "too many requests waiting for the device");
            } else {
                lane.waiting.push_back(std::move(job));
            }
            startDrain = !lane.draining && !lane.waiting.empty();
            if (startDrain) lane.draining = true;
        }
        if (startDrain && !callsOf(device).start("Quavel.upnp", [this, device] { drain(device); })) {
            // No thread: what waits is answered, and the next request tries again.
            std::lock_guard lock(mutex_);
            Lane& lane = lanes_.at(device);
            for (Job& j : lane.waiting) unsent.emplace_back(std::move(j), "no thread could start");
            lanes_.erase(device);
        }
        for (auto& [j, why] : unsent) j.run(why);
    }

    // The device's calls: a drain at quit waits for them while it answers.
    static BoundedCalls& callsOf(const std::string& device) { return BoundedCalls::of("upnp " + device); }

    // A request goes to its device: false once the quit cut the requests.
    bool begin(const UPnPControl::Dropped& flag) {
        std::lock_guard lock(mutex_);
        if (cut_) return false;
        underWay_.insert(flag);
        return true;
    }
    void end(const UPnPControl::Dropped& flag) {
        std::lock_guard lock(mutex_);
        underWay_.erase(underWay_.find(flag));
    }
    bool cut() const {
        std::lock_guard lock(mutex_);
        return cut_;
    }
    // Cancels the requests under way, sends none after, and joins every
    // device's threads, within `seconds` in all.
    void cutAll(double seconds) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        std::set<std::string> devices;
        {
            std::lock_guard lock(mutex_);
            cut_ = true;
            for (const UPnPControl::Dropped& flag : underWay_) Http::cancel(*flag);
            devices = devices_;
        }
        for (const std::string& device : devices)
            callsOf(device).close(std::chrono::duration<double>(limit - std::chrono::steady_clock::now()).count());
    }

private:
    struct Lane {
        std::deque<Job> waiting;
        bool draining = false;
    };

    void drain(const std::string& device) {
        std::unique_lock lock(mutex_);
        for (;;) {
            Lane& lane = lanes_.at(device);
            if (lane.waiting.empty()) {
                lanes_.erase(device);
                return;
            }
            Job job = std::move(lane.waiting.front());
            lane.waiting.pop_front();
            lock.unlock();
            try {
                job.run(nullptr);
            } catch (const std::exception&) {
                // The request is lost like one the device never answered; the lane goes on.
            }
            job = Job{};
            lock.lock();
        }
    }

    mutable std::mutex mutex_;
    std::map<std::string, Lane> lanes_;               // guarded by mutex_
    std::set<std::string> devices_;                   // guarded by mutex_: every device asked, for the quit
    std::multiset<UPnPControl::Dropped> underWay_;    // guarded by mutex_: the requests sent now
    bool cut_ = false;                                // guarded by mutex_: the quit cut them
};

Lanes& lanes() {
    static auto* lanes = new Lanes;
    return *lanes;
}

// Copying a remote track can take long: it must not hold up the device's requests.
SerialQueue& fileQueue() {
    static auto* queue = new SerialQueue("Quavel.upnpFile");
    return *queue;
}

// The SOAP request of an action.
Http::Request post(const std::string& controlURL, const std::string& service, const std::string& action,
                   UPnPSoap::Arguments arguments) {
    Http::Request request;
    request.method = "POST";
    request.url = controlURL;
    request.timeout = UPnPControl::kTimeout;
    request.maxBody = 256 * 1024;
    request.followRedirects = false;
    request.headers = {{"Content-Type", "text/xml; charset=\"utf-8\""},
                       {"SOAPACTION", UPnPSoap::actionHeader(service, action)}};
    request.body = UPnPSoap::envelope(service, action, std::move(arguments));
    return request;
}

// Sends a request to its device, on the device's thread, unless it is not
// to be sent (`notSent` says why, or the quit cut the lanes).
UPnPSoap::Reply exchange(const std::string& device, Http::Request request, UPnPControl::Dropped dropped,
                         const char* notSent) {
    UPnPSoap::Reply reply;
    // Every request can be cut short at quit.
    if (!dropped) dropped = std::make_shared<std::atomic<bool>>(false);
    if (!notSent && !lanes().begin(dropped)) notSent = "the program is quitting";
    if (notSent) {
        reply.error = std::string(notSent);
        return reply;
    }
    // A dropped request is cut short where it stands, never sent when it has not been.
    request.cancel = dropped.get();
    const Http::Response response = Http::shared().perform(request);
    const double answeredAt = Clock::system().monotonic();
    lanes().end(dropped);
    // A device that lets a request run out, or takes no connection,
    // is not waited for at quit until it answers again.
    if (response.status != 0)
        Lanes::callsOf(device).answered(true);
    else if (response.failure == Http::Failure::Timeout || response.failure == Http::Failure::Connect)
        Lanes::callsOf(device).answered(false);
    if (response.failure != Http::Failure::None)
        reply.error = response.error.empty() ? std::string("error") : response.error;
    else
        reply = UPnPSoap::read(response.status, response.body);
    reply.answeredAt = answeredAt;
    return reply;
}

// The answer goes to the main thread; past the quit's cut, the main loop that would take it is gone.
void answer(const UPnPControl::Reply& done, UPnPSoap::Reply reply) {
    if (!lanes().cut()) MainLoop::post([done, reply = std::move(reply)] { done(reply); });
}

class NetworkControl : public UPnPControl {
public:
    void send(const std::string& controlURL, const std::string& service, const std::string& action,
              UPnPSoap::Arguments arguments, Reply done, Dropped dropped, Order order) override {
        // A newer volume or position makes one still waiting pointless.
        std::string replaces;
        if (action == "SetVolume" || action == "Seek") replaces = controlURL + " " + action;
        std::string device = deviceOf(controlURL);
        lanes().add(device, {std::move(replaces), order == Order::atOnce,
                             [device, request = post(controlURL, service, action, std::move(arguments)),
                              done = std::move(done), dropped = std::move(dropped)](const char* notSent) {
            answer(done, exchange(device, request, dropped, notSent));
        }});
    }

    void sendThen(const std::string& controlURL, const std::string& service, const std::string& action,
                  UPnPSoap::Arguments arguments, Reply done, Follow follow, Dropped dropped) override {
        std::string device = deviceOf(controlURL);
        lanes().add(device, {{}, false,
                             [device, controlURL, service, request = post(controlURL, service, action, std::move(arguments)),
                              done = std::move(done), follow = std::move(follow),
                              dropped = std::move(dropped)](const char* notSent) {
            const UPnPSoap::Reply reply = exchange(device, request, dropped, notSent);
            std::optional<FollowUp> next = follow(reply);
            answer(done, reply);
            // On this thread, before the lane takes its next request.
            if (next) answer(next->done, exchange(device, post(controlURL, service, next->action, std::move(next->arguments)),
                                                  nullptr, nullptr));
        }});
    }

    void mediaURL(const Track& track, const std::string& peer, URLReply done) override {
        fileQueue().async([path = track.path, peer, done = std::move(done)] {
            std::string file = path;
            std::error_code ec;
            LocalCache& cache = LocalCache::shared();
            if (cache.remote() && !std::filesystem::exists(path, ec)) file = cache.resolve(path).first;
            auto url = MediaServer::shared().url(file, peer);
            MainLoop::post([done, url = std::move(url)] { done(url); });
        });
    }
    std::optional<uint64_t> served(const std::string& token) const override {
        return MediaServer::shared().served(token);
    }
};

}  // namespace

void UPnPControl::endAtQuit() { lanes().cutAll(limits::kSparingSeconds); }

std::shared_ptr<UPnPControl> UPnPControl::network() {
    static const auto control = std::make_shared<NetworkControl>();
    return control;
}

}  // namespace quavel
