#pragma once
// Which connections a small server of the home network keeps when more
// arrive than it holds: the one rule of the phone remote's server and the
// media server renderers fetch from.
//
// Peers are grouped as a home network hands out addresses: an IPv4 address
// is one host, and an IPv6 address is one host of its /64, since a machine
// may take as many addresses of its own /64 as it likes. A group that holds
// its share gives up one of its own connections for a newcomer; a full
// server makes room first from what is spent (answered, only drained), then
// from the group holding the most connections (the newcomer's counted): its
// oldest request still arriving, else the oldest being answered. A kept
// connection (a paired device's) is taken only when nothing else is left to
// take, so never for the sake of a flood.
//
// One thread: the server's.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quavel {

class ConnectionAdmission {
public:
    enum class Stage {
        Arriving,   // its request is still being read
        Answering,  // being answered: a reply or body on its way, an event stream
        Spent,      // answered; only what the peer still sends is drained
    };

    struct Limits {
        size_t maxConnections = 256;  // held at once
        size_t maxPerGroup = 64;      // held at once by one group of addresses
    };

    explicit ConnectionAdmission(Limits limits) : limits_(limits) {}

    // The group an address text belongs to: the IPv4 address itself (also
    // when written IPv4-mapped), an IPv6 address's /64 ("2001:db8:1:2::/64"),
    // else the text as it stands.
    static std::string groupOf(std::string_view address);

    // Room for a connection from `address`: the connections to close first,
    // in order (none when there is room); nullopt when it must be refused
    // (a server of no room at all).
    std::optional<std::vector<uint64_t>> makeRoom(std::string_view address) const;

    // A connection admitted, as Arriving; ids grow with acceptance.
    void add(uint64_t id, std::string_view address);
    void set(uint64_t id, Stage stage);
    // Never taken from now on.
    void keep(uint64_t id);
    void remove(uint64_t id);
    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        std::string group;
        Stage stage = Stage::Arriving;
        bool kept = false;
    };

    Limits limits_;
    std::map<uint64_t, Entry> entries_;  // by id, so in accept order
    std::map<std::string, size_t> held_;  // connections per group
};

}  // namespace quavel
