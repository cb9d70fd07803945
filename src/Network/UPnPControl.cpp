#include "Network/UPnPControl.h"

#include <filesystem>

#include "Engine/LocalCache.h"
#include "Network/MediaServer.h"
#include "Platform/Http.h"
#include "Platform/MainLoop.h"
#include "Platform/SerialQueue.h"

namespace quavel {
namespace {

// The device's requests go in order, so a Pause sent after a Play reaches it
// after that Play; a renderer's requests outlive it (its final Stop).
SerialQueue& requestQueue() {
    static auto* queue = new SerialQueue("Quavel.upnp");
    return *queue;
}

// Copying a remote track can take long: it must not hold up the device's requests.
SerialQueue& fileQueue() {
    static auto* queue = new SerialQueue("Quavel.upnpFile");
    return *queue;
}

class NetworkControl : public UPnPControl {
public:
    void send(const std::string& controlURL, const std::string& service, const std::string& action,
              UPnPSoap::Arguments arguments, Reply done) override {
        Http::Request request;
        request.method = "POST";
        request.url = controlURL;
        request.timeout = kTimeout;
        request.maxBody = 256 * 1024;
        request.followRedirects = false;
        request.headers = {{"Content-Type", "text/xml; charset=\"utf-8\""},
                           {"SOAPACTION", UPnPSoap::actionHeader(service, action)}};
        request.body = UPnPSoap::envelope(service, action, std::move(arguments));
        requestQueue().async([request = std::move(request), done = std::move(done)] {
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
