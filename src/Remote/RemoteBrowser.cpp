/*
 * Lists the computers that advertise one DNS-SD service type and turns a chosen name into a host
 * and port fit for a URL. Browsing and resolving use separate DnsSdBrowser objects, so stop() ends
 * the listing and leaves resolver_ as it is. Both resolutions pass their address through urlHost.
 */
#include "Remote/RemoteBrowser.h"

#include "Platform/DnsSdBrowser.h"

namespace quavel {
namespace {

constexpr const char* kType = "_quavel._tcp";
constexpr double kResolveWait = 8;   // seconds for each of the two resolutions

class AvahiRemoteBrowser final : public RemoteLibrary::Browser {
public:
    void browse(std::function<void(std::vector<std::string>)> changed) override {
        browser_ = std::make_unique<DnsSdBrowser>(kType);
        browser_->browse(std::move(changed));
    }
    void stop() override { browser_.reset(); }

    void resolve(const std::string& name, std::function<void(std::optional<RemoteLibrary::Address>)> done) override {
        // IPv4 first: an address that is the same from every interface.
        resolver_.resolve(name, true, kResolveWait, [this, name, done](std::optional<DnsSdBrowser::Resolved> v4) {
            if (v4) return done(RemoteLibrary::Address{urlHost(v4->address), v4->port});
            // Starts only once the IPv4 wait has failed, so an answer of nullopt can take about 16
            // seconds, 8 for each try.
            resolver_.resolve(name, false, kResolveWait, [done](std::optional<DnsSdBrowser::Resolved> any) {
                if (!any) return done(std::nullopt);
                done(RemoteLibrary::Address{urlHost(any->address), any->port});
            });
        });
    }

private:
    DnsSdBrowser resolver_{kType};
    std::unique_ptr<DnsSdBrowser> browser_;
};

}  // namespace

std::string urlHost(const std::string& address) {
    const size_t zone = address.find('%');
    if (zone == std::string::npos) return address;
    // fe80::1%eth0 becomes fe80::1%25eth0, because a bare % starts an escape in a URL;
    // fd00::1%eth0 is cut to fd00::1.
    if (!address.starts_with("fe80")) return address.substr(0, zone);
    std::string out;
    for (const char c : address) out += c == '%' ? std::string("%25") : std::string(1, c);
    return out;
}

std::unique_ptr<RemoteLibrary::Browser> makeAvahiRemoteBrowser() { return std::make_unique<AvahiRemoteBrowser>(); }

}  // namespace quavel
