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
// from the group holding the most connections that can be taken (the
// newcomer's counted): its oldest request still arriving, else the oldest
// being answered.
//
// Connections are ranked, and one is taken only when no connection of a
// lower rank is left: a stranger's first; then one from a known address (one
// that showed a paired device, or a renderer's own address given its token),
// whose request has not shown itself yet; last a kept connection (a paired
// device's, a renderer's fetch from the address its token was issued to), so
// never for the sake of a flood; no group keeps more than a few. A flood over many
// groups, or inside a phone's own /64, thus never takes a known peer's
// request, however slowly it arrives.
//
// One thread: the server's.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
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
        size_t maxKnown = 64;         // known addresses remembered, the most recent
        // Kept connections of one group at once; more of it rank as known,
        // so no peer, however trusted, pins the server's places.
        size_t maxKeptPerGroup = 8;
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

    // One text per address: without a zone, IPv4-mapped written as IPv4, IPv6
    // in its shortest form; anything else as it stands.
    static std::string addressOf(std::string_view address);

    // A connection admitted, as Arriving; ids grow with acceptance.
    void add(uint64_t id, std::string_view address);
    void set(uint64_t id, Stage stage);
    // Taken last from now on, while its group keeps fewer than its cap; its
    // address becomes known, on behalf of `owner` (a paired device, say).
    void keep(uint64_t id, std::string_view owner = {});
    // Connections from this very address rank above strangers' from now on.
    void know(std::string_view address, std::string_view owner = {});
    // What `owner` made known is known no more (a device unpaired), unless
    // another owner made it known too, and what it kept is kept no more.
    void forget(std::string_view owner);
    void remove(uint64_t id);
    size_t size() const { return entries_.size(); }

private:
    enum Rank { Stranger, Known, Kept, kRanks };

    struct Entry {
        std::string address;  // as known addresses are written
        std::string group;
        Stage stage = Stage::Arriving;
        bool kept = false;
        std::string owner;  // on whose behalf it is kept
    };

    Rank rankOf(const Entry& e) const;

    Limits limits_;
    std::map<uint64_t, Entry> entries_;  // by id, so in accept order
    std::map<std::string, size_t> held_;  // connections per group
    struct KnownAddress {
        uint64_t serial = 0;           // when it was last known
        std::set<std::string> owners;  // on whose behalf ("" for no one's)
    };
    std::map<std::string, KnownAddress> known_;  // by address
    uint64_t knownSerial_ = 0;
};

}  // namespace quavel
