#include "Network/UPnPControl.h"

#include <pthread.h>

#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "Engine/LocalCache.h"
#include "Network/MediaServer.h"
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
// after that Play; a renderer's requests outlive it (its final Stop). A
// device has a thread while it has requests waiting, so one that never
// answers holds up no other device.
class Lanes {
public:
    void add(const std::string& device, std::function<void()> job) {
        std::lock_guard lock(mutex_);
        std::deque<std::function<void()>>& lane = lanes_[device];
        lane.push_back(std::move(job));
        if (lane.size() == 1) std::thread([this, device] { drain(device); }).detach();
    }

private:
    // The front of a lane is the request under way; the lane goes when it is empty.
    void drain(const std::string& device) {
        pthread_setname_np(pthread_self(), "Quavel.upnp");
        std::unique_lock lock(mutex_);
        for (;;) {
            std::function<void()> job = std::move(lanes_.at(device).front());
            lock.unlock();
            try {
                job();
            } catch (const std::exception&) {
                // The request is lost like one the device never answered; the lane goes on.
            }
            job = nullptr;
            lock.lock();
            std::deque<std::function<void()>>& lane = lanes_.at(device);
            lane.pop_front();
            if (lane.empty()) {
                lanes_.erase(device);
                return;
            }
        }
    }

    std::mutex mutex_;
    std::map<std::string, std::deque<std::function<void()>>> lanes_;  // guarded by mutex_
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

class NetworkControl : public UPnPControl {
public:
    void send(const std::string& controlURL, const std::string& service, const std::string& action,
              UPnPSoap::Arguments arguments, Reply done, Dropped dropped) override {
        Http::Request request;
        request.method = "POST";
        request.url = controlURL;
        request.timeout = kTimeout;
        request.maxBody = 256 * 1024;
        request.followRedirects = false;
        request.headers = {{"Content-Type", "text/xml; charset=\"utf-8\""},
                           {"SOAPACTION", UPnPSoap::actionHeader(service, action)}};
        request.body = UPnPSoap::envelope(service, action, std::move(arguments));
        lanes().add(deviceOf(controlURL), [request = std::move(request), done = std::move(done),
                                           dropped = std::move(dropped)]() mutable {
            // A dropped request is cut short where it stands, never sent when it has not been.
            request.cancel = dropped.get();
            const Http::Response response = Http::shared().perform(request);
            UPnPSoap::Reply reply;
            if (response.failure != Http::Failure::None)
                reply.error = response.error.empty() ? std::string("error") : response.error;
            else
                reply = UPnPSoap::read(response.status, response.body);
            MainLoop::post([done, reply = std::move(reply)] { done(reply); });
        });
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

std::shared_ptr<UPnPControl> UPnPControl::network() {
    static const auto control = std::make_shared<NetworkControl>();
    return control;
}

}  // namespace quavel
