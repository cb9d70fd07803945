#pragma once
// Finds the instances of one DNS-SD service type on the local network
// through the Avahi daemon, and resolves an instance by its name to a host
// and port. Without a daemon the list stays empty and resolutions give
// nothing. Results reach the callbacks on the main thread.
//
// Threads: construct, use and destroy on the main thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quavel {

class DnsSdBrowser {
public:
    struct Resolved {
        std::string hostName;  // as announced, without a final "."
        std::string address;   // numeric; an IPv6 link-local address carries "%" and its interface
        uint16_t port = 0;
        std::map<std::string, std::string> txt;  // the TXT record's key=value entries
    };
    using Changed = std::function<void(std::vector<std::string> names)>;

    // type: "_name._tcp".
    explicit DnsSdBrowser(std::string type);
    ~DnsSdBrowser();
    DnsSdBrowser(const DnsSdBrowser&) = delete;
    DnsSdBrowser& operator=(const DnsSdBrowser&) = delete;

    // Starts browsing; `changed` gets every instance name seen, one entry per
    // interface and protocol, after each change. Once.
    void browse(Changed changed);
    // Resolves the instance `name`: IPv4 only, or any protocol. Nothing after
    // `timeout` seconds without an answer.
    void resolve(const std::string& name, bool ipv4Only, double timeout,
                 std::function<void(std::optional<Resolved>)> done);

private:
    struct Avahi;
    std::shared_ptr<Avahi> avahi_;
};

}  // namespace quavel
