#pragma once
// Which description URLs one SSDP search keeps of the answers it hears, and
// in which order they are fetched. A renderer names one or two URLs on its
// own HTTP server and answers a search a few times; hosts naming hundreds of
// URLs, or answering again and again, must neither hold the others up nor
// fill memory, nor take every place before a renderer that answers late
// (devices wait a random time within the search's MX before answering).
//
// Any host of the network can forge an answer's sender, and a LOCATION must
// name its sender's own address, so places are counted by what answers at a
// LOCATION: its server, the URL's host and port. Forged answers naming a
// renderer's address on another port never count against the renderer. So:
//  - a URL of a renderer found before (`known`) is always kept;
//  - any other takes a place while its server holds fewer than kPerServer
//    and a place is open: half of the kTotal places are open at once, the
//    other half open evenly over the answer window;
//  - with no place open, a sender on this machine's own network takes the
//    latest place of one from elsewhere (forged senders from any address
//    cannot crowd out the network's own devices); failing that, a server
//    that holds at least two fewer places than the one holding the most
//    takes that one's latest place, so the places end up shared evenly;
//    failing that, a calm server that holds none (a renderer answering late)
//    takes the latest place of the server that pressed hardest.
// A server presses once a URL of it was refused, or once it answered more
// often than kPerServer in the search; it is calm otherwise, as renderers
// are. The URLs of calm servers are fetched first.
// Not thread-safe: one search's own.

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace quavel {

class LocationQuota {
public:
    static constexpr size_t kPerServer = 8;
    static constexpr size_t kTotal = 256;
    // Servers whose answers are counted without holding a place; one beyond
    // them presses (a flood of servers is no renderer answering late).
    static constexpr size_t kTracked = 4 * kTotal;

    // `window`: the seconds within which devices answer (the search's MX).
    LocationQuota(std::set<std::string> known, double window);

    // An answer naming `url`, `elapsed` seconds into the search; `local`:
    // its sender is on a network this machine is on.
    void offer(const std::string& url, double elapsed, bool local = true);
    // The URLs kept: those of calm servers in the order they came, then the others.
    std::vector<std::string> kept() const;

    // The server a URL names: "host:port" in lower case, the port written
    // out (80 when the URL names none); "" for no http URL.
    static std::string serverOf(const std::string& url);

private:
    struct Place {
        std::string url;
        std::string server;
        bool known;
        bool local;
    };
    struct Server {
        size_t held = 0;     // places, not counting known URLs
        size_t answers = 0;  // answers naming it, repeats included
        bool refused = false;
        bool pressing() const { return refused || answers > kPerServer; }
    };
    size_t open(double elapsed) const;
    // Whether it took the latest place of a sender from elsewhere.
    bool takeFromElsewhere();
    // Whether it took the latest place of the server holding the most, when
    // that one holds at least two more than `held`.
    bool takeFromBusiest(size_t held);
    // Whether it took the latest place of the pressing server that answered most.
    bool takeFromPressing();
    void free(std::vector<Place>::iterator place);
    void freeLatestOf(const std::string& server);

    const std::set<std::string> known_;
    const double window_;
    std::vector<Place> places_;
    std::set<std::string> urls_;            // of places_
    std::map<std::string, Server> servers_;  // those holding places, and up to kTracked more
    size_t counted_ = 0;                     // places held, not counting known URLs
    size_t elsewhere_ = 0;                   // of them, by senders from elsewhere
};

}  // namespace quavel
