#include "Platform/PortMapping.h"

#include <arpa/inet.h>
#include <natpmp.h>
#include <poll.h>

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace quavel {
namespace {

constexpr int kOnlyPermanentLeases = 725;  // UPnP error: the router keeps mappings until removed

using Steady = std::chrono::steady_clock;

struct NatPmpHandle {
    natpmp_t n{};
    bool open = false;
    ~NatPmpHandle() {
        if (open) closenatpmp(&n);
    }
};

}  // namespace

PortMapping::PortMapping(uint16_t port, Options options, std::function<void(Reply)> reply)
    : port_(port), options_(std::move(options)), reply_(std::move(reply)), thread_([this] { run(); }) {}

PortMapping::~PortMapping() {
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

bool PortMapping::stopping() {
    const std::lock_guard<std::mutex> hold(mutex_);
    return stop_;
}

bool PortMapping::waitStop(double seconds) {
    std::unique_lock<std::mutex> hold(mutex_);
    if (seconds <= 0) wake_.wait(hold, [this] { return stop_; });
    else wake_.wait_for(hold, std::chrono::duration<double>(seconds), [this] { return stop_; });
    return stop_;
}

void PortMapping::run() {
    for (;;) {
        std::optional<Granted> granted = natpmp();
        if (!granted && !stopping()) granted = upnp();
        if (stopping()) break;
        if (!granted) {
            reply_(Reply{-1, {}, 0});
            break;
        }
        reply_(granted->reply);
        // Renewed at half its lease; a mapping without one lasts until removed.
        const double wait = granted->lease ? std::max(30.0, granted->lease / 2.0) : 0;
        if (waitStop(wait)) break;
    }
    remove();
}

std::optional<PortMapping::Granted> PortMapping::natpmp() {
    if (options_.natpmpGateway && options_.natpmpGateway->empty()) return std::nullopt;
    NatPmpHandle h;
    int rc;
    if (options_.natpmpGateway) {
        in_addr gateway{};
        if (inet_pton(AF_INET, options_.natpmpGateway->c_str(), &gateway) != 1) return std::nullopt;
        rc = initnatpmp(&h.n, 1, gateway.s_addr);
    } else {
        rc = initnatpmp(&h.n, 0, 0);
    }
    if (rc < 0) return std::nullopt;
    h.open = true;

    // libnatpmp retries on its own schedule; the wait for an answer is ours.
    auto await = [&](natpmpresp_t& response) {
        const auto deadline = Steady::now() + std::chrono::duration<double>(options_.natpmpWait);
        for (;;) {
            const int r = readnatpmpresponseorretry(&h.n, &response);
            if (r != NATPMP_TRYAGAIN) return r;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
            if (left <= 0 || stopping()) return r;
            timeval retry{};
            getnatpmprequesttimeout(&h.n, &retry);
            const long retryMs = long(retry.tv_sec) * 1000 + retry.tv_usec / 1000;
            pollfd p{h.n.s, POLLIN, 0};
            ::poll(&p, 1, int(std::clamp<long>(std::min<long>(retryMs, left), 1, 100)));
        }
    };

    natpmpresp_t response{};
    if (sendpublicaddressrequest(&h.n) < 0 || await(response) != 0 ||
        response.type != NATPMP_RESPTYPE_PUBLICADDRESS)
        return std::nullopt;
    Granted granted;
    granted.reply.octets.resize(4);
    std::memcpy(granted.reply.octets.data(), &response.pnu.publicaddress.addr, 4);
    if (sendnewportmappingrequest(&h.n, NATPMP_PROTOCOL_TCP, port_, port_, options_.lease) < 0 ||
        await(response) != 0 || response.type != NATPMP_RESPTYPE_TCPPORTMAPPING)
        return std::nullopt;
    granted.reply.port = response.pnu.newportmapping.mappedpublicport;
    granted.lease = response.pnu.newportmapping.lifetime;
    via_ = Via::natpmp;
    return granted;
}

std::optional<PortMapping::Granted> PortMapping::upnp() {
    if (options_.igdDescription && options_.igdDescription->empty()) return std::nullopt;
    UPNPUrls urls{};
    IGDdatas data{};
    char lan[64] = {};
    if (options_.igdDescription) {
        if (UPNP_GetIGDFromUrl(options_.igdDescription->c_str(), &urls, &data, lan, sizeof lan) != 1) {
            FreeUPNPUrls(&urls);
            return std::nullopt;
        }
    } else {
        int error = 0;
        UPNPDev* devices = upnpDiscover(options_.ssdpWaitMs, nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, &error);
        if (!devices) return std::nullopt;
        const int found = UPNP_GetValidIGD(devices, &urls, &data, lan, sizeof lan);
        freeUPNPDevlist(devices);
        if (found != 1) {
            if (found) FreeUPNPUrls(&urls);
            return std::nullopt;
        }
    }
    std::optional<Granted> granted;
    char external[64] = {};
    in_addr address{};
    if (urls.controlURL && UPNP_GetExternalIPAddress(urls.controlURL, data.first.servicetype, external) == 0 &&
        inet_pton(AF_INET, external, &address) == 1) {
        const std::string port = std::to_string(port_);
        const std::string lease = std::to_string(options_.lease);
        int rc = UPNP_AddPortMapping(urls.controlURL, data.first.servicetype, port.c_str(), port.c_str(), lan,
                                     "Quavel", "TCP", nullptr, lease.c_str());
        uint32_t grantedLease = options_.lease;
        if (rc == kOnlyPermanentLeases) {
            rc = UPNP_AddPortMapping(urls.controlURL, data.first.servicetype, port.c_str(), port.c_str(), lan,
                                     "Quavel", "TCP", nullptr, "0");
            grantedLease = 0;
        }
        if (rc == 0) {
            granted.emplace();
            granted->reply.octets.resize(4);
            std::memcpy(granted->reply.octets.data(), &address, 4);
            granted->reply.port = port_;
            granted->lease = grantedLease;
            upnpControl_ = urls.controlURL;
            upnpService_ = data.first.servicetype;
            via_ = Via::upnp;
        }
    }
    FreeUPNPUrls(&urls);
    return granted;
}

void PortMapping::remove() {
    if (via_ == Via::upnp) {
        const std::string port = std::to_string(port_);
        UPNP_DeletePortMapping(upnpControl_.c_str(), upnpService_.c_str(), port.c_str(), "TCP", nullptr);
    } else if (via_ == Via::natpmp) {
        NatPmpHandle h;
        in_addr gateway{};
        const bool forced = options_.natpmpGateway.has_value();
        if (forced && inet_pton(AF_INET, options_.natpmpGateway->c_str(), &gateway) != 1) return;
        if (initnatpmp(&h.n, forced ? 1 : 0, gateway.s_addr) < 0) return;
        h.open = true;
        // A lifetime of 0 deletes the mapping; the answer is not waited for long.
        if (sendnewportmappingrequest(&h.n, NATPMP_PROTOCOL_TCP, port_, 0, 0) < 0) return;
        pollfd p{h.n.s, POLLIN, 0};
        natpmpresp_t response{};
        if (::poll(&p, 1, 250) > 0) readnatpmpresponseorretry(&h.n, &response);
    }
    via_ = Via::none;
}

}  // namespace quavel
