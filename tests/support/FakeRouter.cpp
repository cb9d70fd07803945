/*
 * Plays the router side of port mapping on loopback. FakeNatPmp answers NAT-PMP datagrams, FakeIgd
 * serves a UPnP description and its SOAP actions over HTTP, and TricklingIgd sends a description
 * too slowly to be of use. FakeNatPmp and TricklingIgd each run serve() on a thread that the
 * destructor stops and joins before the socket is closed. None of them forwards a port: tests read
 * back what was asked through mappings(), actions() and lastBody().
 */
#include "support/FakeRouter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <stdexcept>

namespace quavel::test {
namespace {

void put16(std::string& out, uint16_t v) {
    out += char(v >> 8);
    out += char(v & 0xff);
}

void put32(std::string& out, uint32_t v) {
    put16(out, uint16_t(v >> 16));
    put16(out, uint16_t(v & 0xffff));
}

uint16_t get16(const unsigned char* p) { return uint16_t(p[0] << 8 | p[1]); }

}  // namespace

FakeNatPmp::FakeNatPmp(Config config) : config_(std::move(config)) {
    // An address of its own in 127/8, so that tests running at once never share port 5351.
    std::random_device seed;
    std::mt19937 pick(seed());
    // The port is fixed by the protocol, so only the address can vary. A bind that fails, for
    // instance because another test holds that address, leads to a new draw, up to 50 in all.
    for (int attempt = 0; attempt < 50 && fd_ < 0; ++attempt) {
        const std::string address = "127." + std::to_string(pick() % 250 + 2) + "." + std::to_string(pick() % 256) +
                                    "." + std::to_string(pick() % 250 + 2);
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(5351);
        inet_pton(AF_INET, address.c_str(), &a.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            fd_ = fd;
            address_ = address;
        } else {
            ::close(fd);
        }
    }
    if (fd_ < 0) throw std::runtime_error("no loopback address free for the fake NAT-PMP gateway");
    // Started last: serve() uses fd_ from its first step, and a constructor that throws must not
    // leave a running thread behind.
    thread_ = std::thread([this] { serve(); });
}

// serve() wakes from poll at least every 50 ms to look at stop_, which bounds the wait in join.
// The socket is closed only after that, as the thread may still be using it.
FakeNatPmp::~FakeNatPmp() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
}

std::vector<std::pair<int, uint32_t>> FakeNatPmp::mappings() const {
    const std::lock_guard<std::mutex> hold(mutex_);
    return mappings_;
}

void FakeNatPmp::serve() {
    while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        unsigned char in[64];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = ::recvfrom(fd_, in, sizeof in, 0, reinterpret_cast<sockaddr*>(&from), &length);
        // Datagrams too short for a version and an opcode, or of a version other than 0, get no
        // answer. In silent mode nothing does, so the client has to run into its own time-out.
        if (n < 2 || in[0] != 0 || config_.silent) continue;
        std::string out;
        out += char(0);
        // A reply carries the request's opcode plus 128: a UDP mapping request, 1, is answered
        // with 129.
        out += char(128 + in[1]);
        put16(out, config_.result);
        put32(out, 1234);  // seconds since the gateway started
        if (in[1] == 0) {
            in_addr a{};
            inet_pton(AF_INET, config_.publicAddress.c_str(), &a);
            // inet_pton already leaves the address in network byte order, so its 4 bytes are
            // copied as they are instead of going through put32.
            out.append(reinterpret_cast<const char*>(&a), 4);
        } else if ((in[1] == 1 || in[1] == 2) && n >= 12) {
            const uint16_t privatePort = get16(in + 4);
            // The lifetime is a 32-bit big-endian number at bytes 8 to 11: 0x0000 and 0x0E10 make
            // 3600 seconds.
            const uint32_t lifetime = uint32_t(get16(in + 8)) << 16 | get16(in + 10);
            {
                // Recorded before the reply is sent, so a client that has its answer finds the
                // request in mappings(). Refused requests and deletions are recorded too. The lock
                // ends with this block and is not held while sending.
                const std::lock_guard<std::mutex> hold(mutex_);
                mappings_.emplace_back(privatePort, lifetime);
            }
            put16(out, privatePort);
            // Lifetime 0 asks for deletion and is answered with port 0 and lifetime 0. Otherwise
            // the configured port is granted, or the private one when mappedPort is 0: private
            // port 6000 then maps to 6000. The port the client suggests, at bytes 6 and 7, is not
            // read.
            put16(out, uint16_t(lifetime == 0 ? 0 : config_.mappedPort ? config_.mappedPort : privatePort));
            put32(out, lifetime == 0 ? 0 : config_.lifetime);
        } else {
            continue;
        }
        ::sendto(fd_, out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
    }
}

FakeIgd::FakeIgd(std::string externalAddress, int addError)
    : external_(std::move(externalAddress)), addError_(addError) {
    http_ = std::make_unique<LocalHttpServer>([this](const LocalHttpServer::Request& r) {
        if (r.method == "GET" && r.target == "/rootDesc.xml") {
            const std::string xml =
                "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\">"
                "<specVersion><major>1</major><minor>0</minor></specVersion><device>"
                "<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>"
                "<friendlyName>Fake router</friendlyName><deviceList><device>"
                "<deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType><deviceList><device>"
                "<deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType><serviceList><service>"
                "<serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType>"
                "<serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId>"
                "<controlURL>/ctl/IPConn</controlURL><eventSubURL>/evt/IPConn</eventSubURL>"
                "<SCPDURL>/WANIPCn.xml</SCPDURL></service></serviceList></device></deviceList>"
                "</device></deviceList></device></root>";
            return LocalHttpServer::Reply{LocalHttpServer::response(200, xml, {{"Content-Type", "text/xml"}})};
        }
        std::string action = r.header("SOAPAction");
        // The header looks like "urn:...:WANIPConnection:1#AddPortMapping", quotes included, and
        // only the part after # is kept. Without a # find gives npos, npos + 1 is 0, and the whole
        // text stays.
        action = action.substr(action.find('#') + 1);
        if (!action.empty() && action.back() == '"') action.pop_back();
        const std::string ns = "urn:schemas-upnp-org:service:WANIPConnection:1";
        auto envelope = [&](const std::string& inner) {
            return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                   "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>" +
                   inner + "</s:Body></s:Envelope>";
        };
        // A non-zero addError_ refuses each AddPortMapping with that UPnP code in a SOAP fault
        // under status 500; other actions still succeed.
        if (action == "AddPortMapping" && addError_) {
            const std::string fault = envelope(
                "<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
                "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>" +
                std::to_string(addError_) + "</errorCode><errorDescription>Refused</errorDescription>"
                "</UPnPError></detail></s:Fault>");
            return LocalHttpServer::Reply{LocalHttpServer::response(500, fault, {{"Content-Type", "text/xml"}})};
        }
        // An action without results of its own is confirmed by an empty response element named
        // after it.
        std::string inner = "<u:" + action + "Response xmlns:u=\"" + ns + "\">";
        if (action == "GetExternalIPAddress") inner += "<NewExternalIPAddress>" + external_ + "</NewExternalIPAddress>";
        inner += "</u:" + action + "Response>";
        return LocalHttpServer::Reply{LocalHttpServer::response(200, envelope(inner), {{"Content-Type", "text/xml"}})};
    });
}

std::vector<std::string> FakeIgd::actions() const {
    std::vector<std::string> out;
    for (const auto& r : http_->requests()) {
        // Leaves out the GET that fetches the description, which is no action.
        if (r.method != "POST") continue;
        std::string action = r.header("SOAPAction");
        action = action.substr(action.find('#') + 1);
        if (!action.empty() && action.back() == '"') action.pop_back();
        out.push_back(action);
    }
    return out;
}

// Later requests overwrite earlier ones, so the newest match is returned, or an empty string when
// there was none.
std::string FakeIgd::lastBody(const std::string& action) const {
    std::string body;
    for (const auto& r : http_->requests())
        if (r.header("SOAPAction").find("#" + action) != std::string::npos) body = r.body;
    return body;
}

TricklingIgd::TricklingIgd(double interval) : interval_(interval) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    // The port in a is still 0, so the system picks a free one, and getsockname reads it back for
    // descriptionUrl().
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) != 0)
        throw std::runtime_error("the trickling IGD cannot listen");
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
}

TricklingIgd::~TricklingIgd() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
}

std::string TricklingIgd::descriptionUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/rootDesc.xml";
}

void TricklingIgd::serve() {
    std::vector<int> peers;
    // Promises 60000 bytes but sends one per interval: at 0.1 s the body would take 6000 s. Since
    // data keeps coming, a time-out on single reads may not fire; a limit on the whole transfer
    // does.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 60000\r\n\r\n";
    while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        // The poll time-out doubles as the clock of the trickle, so a new connection puts the next
        // byte off. It also sets how long the destructor may wait.
        if (::poll(&p, 1, int(interval_ * 1000)) > 0) {
            const int peer = ::accept(fd_, nullptr, nullptr);
            if (peer >= 0) {
                ++connections_;
                ::send(peer, head.data(), head.size(), MSG_NOSIGNAL);
                peers.push_back(peer);
            }
            continue;
        }
        // MSG_NOSIGNAL keeps a client that hung up from ending the test by SIGPIPE, and
        // MSG_DONTWAIT keeps one with a full buffer from holding up the others.
        for (const int peer : peers) ::send(peer, "<", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    for (const int peer : peers) ::close(peer);
}

}  // namespace quavel::test
