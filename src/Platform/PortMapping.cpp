/*
 * Keeps one TCP port open on the home router for as long as the object lives. A thread of its own
 * asks by NAT-PMP first and by UPnP if that fails, reports the outcome through the callback,
 * sleeps until the lease is half over and asks again. Destruction wakes the thread, which removes
 * the mapping before it is joined. via_, upnpControl_ and upnpService_ carry what the last grant
 * used over to the removal; stop_ is guarded by mutex_.
 */
#include "Platform/PortMapping.h"
#include "Platform/ThreadTop.h"

#include <arpa/inet.h>
#include <natpmp.h>
#include <poll.h>
#include <pthread.h>

#include <miniupnpc/miniupnpc.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "Platform/Http.h"

namespace quavel {
namespace {

constexpr int kOnlyPermanentLeases = 725;  // UPnP error: the router keeps mappings until removed
constexpr size_t kMaxReply = 64 * 1024;    // bytes of a description or SOAP reply

// The text of the first element of that local name ("<x>", "<p:x>"), or "".
std::string elementText(const std::string& xml, const std::string& name) {
    // In "<u:x>5</u:x>" with name "x" the match is at 3, open walks back to 1 just after "<", and
    // the text from 5 to the next "<" is "5". The name must stand right before ">", so a tag with
    // attributes is not found.
    for (size_t at = xml.find(name + ">"); at != std::string::npos; at = xml.find(name + ">", at + 1)) {
        size_t open = at;
        while (open > 0 && xml[open - 1] != '<' && xml[open - 1] != '/' && xml[open - 1] != '>') --open;
        if (open == 0 || xml[open - 1] != '<') continue;  // a closing tag, or text
        if (open != at && xml[at - 1] != ':') continue;   // another name ending in this one
        const size_t from = at + name.size() + 1;
        const size_t to = xml.find('<', from);
        return to == std::string::npos ? "" : xml.substr(from, to - from);
    }
    return "";
}

using Steady = std::chrono::steady_clock;

// Closes the NAT-PMP socket on every way out of a function. Set open only after initnatpmp
// succeeded, since before that there is nothing to close.
struct NatPmpHandle {
    natpmp_t n{};
    bool open = false;
    ~NatPmpHandle() {
        if (open) closenatpmp(&n);
    }
};

}  // namespace

// The thread starts while thread_ is being initialised, so the members it uses must be declared
// before thread_.
PortMapping::PortMapping(uint16_t port, Options options, std::function<void(Reply)> reply)
    : port_(port), options_(std::move(options)), reply_(std::move(reply)), thread_([this] { runGuarded(); }) {}

// An exception leaving a thread's function would end the process, so run() is wrapped here. The
// failure reply has its own try because the callback may throw too.
void PortMapping::runGuarded() {
    pthread_setname_np(pthread_self(), "Quavel.portMap");
    try {
        run();
        return;
    } catch (...) {
        caughtAtThreadTop("Quavel.portMap");
    }
    // Said as a router that maps nothing.
    try {
        const std::lock_guard<std::mutex> hold(mutex_);
        if (!stop_) reply_(Reply{-1, {}, 0});
    } catch (...) {
        caughtAtThreadTop("Quavel.portMap");
    }
}

PortMapping::~PortMapping() {
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        // Set under the lock, so that waitStop cannot check the flag, miss the wake-up and then
        // sleep on.
        stop_ = true;
    }
    // Breaks off an HTTP request under way, which does not look at stop_.
    cancel_.store(true);
    wake_.notify_all();
    // This also waits for remove(), so destruction can take as long as the router's answer to the
    // deletion, within its time limits.
    thread_.join();
}

bool PortMapping::stopping() {
    const std::lock_guard<std::mutex> hold(mutex_);
    return stop_;
}

// Sleeps until the stop or the time limit, and tells whether it was the stop. Zero or less means
// no time limit.
bool PortMapping::waitStop(double seconds) {
    std::unique_lock<std::mutex> hold(mutex_);
    if (seconds <= 0) wake_.wait(hold, [this] { return stop_; });
    else wake_.wait_for(hold, std::chrono::duration<double>(seconds), [this] { return stop_; });
    return stop_;
}

void PortMapping::run() {
    // A reply is made holding the lock, so none reaches its owner once the destructor began.
    auto answer = [this](const Reply& reply) {
        // The callback runs with mutex_ held: it must not destroy this object, which would lock
        // the same mutex and join its own thread, and a slow callback holds up the destructor.
        const std::lock_guard<std::mutex> hold(mutex_);
        if (stop_) return false;
        reply_(reply);
        return true;
    };
    for (;;) {
        // A renewal repeats the whole request, so a changed address or port is reported again, and
        // the other protocol may take over.
        std::optional<Granted> granted = natpmp();
        if (!granted && !stopping()) granted = upnp();
        // One failed round ends the loop without another try. remove() still follows, as an
        // earlier round may have left a mapping.
        if (!granted) {
            answer(Reply{-1, {}, 0});
            break;
        }
        if (!answer(granted->reply)) break;
        // Renewed at half its lease; a mapping without one lasts until removed.
        const double wait = granted->lease ? std::max(30.0, granted->lease / 2.0) : 0;
        if (waitStop(wait)) break;
    }
    remove();
}

std::optional<PortMapping::Granted> PortMapping::natpmp() {
    // An empty gateway switches NAT-PMP off; an unset one leaves finding the router to libnatpmp.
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
            // Giving up returns NATPMP_TRYAGAIN, which is not 0, so the callers below take it as a
            // failure.
            if (left <= 0 || stopping()) return r;
            timeval retry{};
            getnatpmprequesttimeout(&h.n, &retry);
            const long retryMs = long(retry.tv_sec) * 1000 + retry.tv_usec / 1000;
            // Each sleep is 1 to 100 ms, so a stop is noticed soon: a retry due in 250 ms with 60
            // ms left sleeps 60, with 5000 left it sleeps 100.
            pollfd p{h.n.s, POLLIN, 0};
            ::poll(&p, 1, int(std::clamp<long>(std::min<long>(retryMs, left), 1, 100)));
        }
    };

    natpmpresp_t response{};
    // The type is checked as well as the result, since a reply to another request could be read
    // here.
    if (sendpublicaddressrequest(&h.n) < 0 || await(response) != 0 ||
        response.type != NATPMP_RESPTYPE_PUBLICADDRESS)
        return std::nullopt;
    Granted granted;
    granted.reply.octets.resize(4);
    std::memcpy(granted.reply.octets.data(), &response.pnu.publicaddress.addr, 4);
    if (sendnewportmappingrequest(&h.n, NATPMP_PROTOCOL_TCP, port_, port_, options_.lease) < 0 ||
        await(response) != 0 || response.type != NATPMP_RESPTYPE_TCPPORTMAPPING)
        return std::nullopt;
    // The router may grant another public port or a shorter lifetime than asked for, so its answer
    // is what gets reported and timed.
    granted.reply.port = response.pnu.newportmapping.mappedpublicport;
    granted.lease = response.pnu.newportmapping.lifetime;
    via_ = Via::natpmp;
    return granted;
}

std::optional<PortMapping::Granted> PortMapping::upnp() {
    // As with the gateway, an empty description switches UPnP off, and an unset one starts a
    // search of the network.
    if (options_.igdDescription && options_.igdDescription->empty()) return std::nullopt;
    std::vector<std::string> descriptions;
    if (options_.igdDescription) {
        descriptions.push_back(*options_.igdDescription);
    } else {
        int error = 0;
        UPNPDev* devices = upnpDiscover(options_.ssdpWaitMs, nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, &error);
        // Several answers can name the same description, so each address is kept once, up to
        // kMaxIgds. They are copied because the list is freed below.
        for (const UPNPDev* d = devices; d && descriptions.size() < kMaxIgds; d = d->pNext)
            if (d->descURL && std::find(descriptions.begin(), descriptions.end(), d->descURL) == descriptions.end())
                descriptions.emplace_back(d->descURL);
        freeUPNPDevlist(devices);
    }
    for (const std::string& description : descriptions) {
        if (stopping()) break;
        if (std::optional<Granted> granted = upnpVia(description)) return granted;
    }
    return std::nullopt;
}

// Tries one router: reads its description, asks for the external address, then adds the mapping.
// The address comes first, so a router that cannot tell it is left without a mapping.
std::optional<PortMapping::Granted> PortMapping::upnpVia(const std::string& description) {
    Http::Request get;
    get.url = description;
    get.timeout = options_.igdWait;
    get.maxBody = kMaxReply;
    get.followRedirects = false;
    get.cancel = &cancel_;
    const Http::Response root = Http::shared().perform(get);
    // localAddress is this machine's end of the connection to the router, and becomes the target
    // of the mapping below.
    if (!root.ok() || root.localAddress.empty()) return std::nullopt;
    IGDdatas data{};
    parserootdesc(root.body.data(), int(root.body.size()), &data);
    UPNPUrls urls{};
    GetUPNPUrls(&urls, &data, description.c_str(), 0);
    // Copied into members before the URLs are freed: soap() reads them now and again when remove()
    // deletes the mapping.
    upnpControl_ = urls.controlURL ? urls.controlURL : "";
    upnpService_ = data.first.servicetype;
    FreeUPNPUrls(&urls);
    if (upnpControl_.empty() || upnpService_.empty()) return std::nullopt;

    int error = 0;
    const std::optional<std::string> external = soap("GetExternalIPAddress", "", &error);
    in_addr address{};
    if (!external || inet_pton(AF_INET, elementText(*external, "NewExternalIPAddress").c_str(), &address) != 1)
        return std::nullopt;
    const std::string port = std::to_string(port_);
    auto add = [&](uint32_t lease) {
        return soap("AddPortMapping",
                    "<NewRemoteHost></NewRemoteHost><NewExternalPort>" + port +
                        "</NewExternalPort><NewProtocol>TCP</NewProtocol><NewInternalPort>" + port +
                        "</NewInternalPort><NewInternalClient>" + root.localAddress +
                        "</NewInternalClient><NewEnabled>1</NewEnabled><NewPortMappingDescription>Quavel"
                        "</NewPortMappingDescription><NewLeaseDuration>" +
                        std::to_string(lease) + "</NewLeaseDuration>",
                    &error)
            .has_value();
    };
    uint32_t lease = options_.lease;
    bool added = add(lease);
    // The assignment matters as much as the retry: lease stays 0 in the grant, so run() waits for
    // the stop and does not renew.
    if (!added && error == kOnlyPermanentLeases) added = add(lease = 0);
    if (!added) return std::nullopt;
    Granted granted;
    granted.reply.octets.resize(4);
    std::memcpy(granted.reply.octets.data(), &address, 4);
    granted.reply.port = port_;
    granted.lease = lease;
    via_ = Via::upnp;
    return granted;
}

// Posts one SOAP action to the control URL and returns the reply's body. On failure error holds
// the router's UPnP code, -1 if it answered without a usable one, or 0 if no HTTP answer came. The
// arguments are inserted as raw XML, so the caller must pass them already escaped.
std::optional<std::string> PortMapping::soap(const std::string& action, const std::string& arguments, int* error,
                                             bool cancellable) {
    *error = 0;
    Http::Request post;
    post.method = "POST";
    post.url = upnpControl_;
    post.headers = {{"Content-Type", "text/xml; charset=\"utf-8\""},
                    {"SOAPAction", "\"" + upnpService_ + "#" + action + "\""}};
    post.body = "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:" +
                action + " xmlns:u=\"" + upnpService_ + "\">" + arguments + "</u:" + action +
                "></s:Body></s:Envelope>\r\n";
    post.timeout = options_.igdWait;
    post.maxBody = kMaxReply;
    post.followRedirects = false;
    if (cancellable) post.cancel = &cancel_;
    const Http::Response r = Http::shared().perform(post);
    if (r.ok()) return r.body;
    if (r.failure == Http::Failure::None) {
        const std::string code = elementText(r.body, "errorCode");
        // At most five digits, so stoi can neither throw nor overflow: "725" becomes 725.
        const bool number = !code.empty() && code.size() < 6 &&
                            code.find_first_not_of("0123456789") == std::string::npos;
        *error = number ? std::stoi(code) : -1;
    }
    return std::nullopt;
}

// Takes back the last grant by the protocol that made it; does nothing if there was none.
void PortMapping::remove() {
    if (via_ == Via::upnp) {
        const std::string port = std::to_string(port_);
        int error = 0;
        // Not cancelled by the stop that led here; bounded by igdWait.
        soap("DeletePortMapping",
             "<NewRemoteHost></NewRemoteHost><NewExternalPort>" + port + "</NewExternalPort><NewProtocol>TCP</NewProtocol>",
             &error, false);
    } else if (via_ == Via::natpmp) {
        // A new handle, as the one natpmp() used was closed when it returned; the gateway is
        // chosen the same way.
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
        // At most 250 ms and a single read, whose result is ignored: the thread is ending either
        // way.
        if (::poll(&p, 1, 250) > 0) readnatpmpresponseorretry(&h.n, &response);
    }
    via_ = Via::none;
}

}  // namespace quavel
