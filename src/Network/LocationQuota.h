#pragma once
// Which description URLs one SSDP search keeps of the answers it hears, and
// in which order they are fetched. A renderer names one or two URLs on its
// own HTTP server and answers a search a few times; hosts naming hundreds of
// URLs, or answering again and again, must neither hold the others up nor
// fill memory, nor take every place before a renderer that answers late
// (devices wait a random time within the search's MX before answering).
//
// A LOCATION must name its sender's own address, and any host of the network
// can forge an answer's sender, so places are counted by the host a URL
// names, whatever ports it names: a host naming a new port in each answer
// holds no more than one naming one port. So:
//  - a URL of a renderer found before (`known`) is always kept;
//  - any other takes a place while its host holds fewer than kPerHost and a
//    place is open: half of the kTotal places are open at once, the other
//    half open evenly over the answer window;
//  - with no place open, a sender on this machine's own network takes the
//    latest place of one from elsewhere (forged senders from any address
//    cannot crowd out the network's own devices); failing that, a host that
//    holds at least two fewer places than the one holding the most takes
//    that one's latest place, so the places end up shared evenly; failing
//    that, a calm host that holds none (a renderer answering late) takes the
//    latest place of the host that pressed hardest;
//  - a place whose description could not be had is freed for the next
//    answer, and its URL takes no place again; nor does any path of that
//    host named only once, so a host naming a fresh path in each answer
//    cannot take back every place its failures free;
//  - a path named again, by a later answer, takes the latest place its host
//    holds for a path named once: a renderer answers each sending of the
//    search, and paths forged anew in each answer do not shut it out.
// A host presses once a URL of it was refused for its share, or once it
// answered more often than kCalmAnswers in the search; it is calm otherwise,
// as renderers are (one refused because other hosts hold the places stays
// calm). The URLs of known renderers are fetched first, then those named
// again, then those of hosts with no failed fetch, then those of calm hosts,
// each host's first before any host's second.
// Not thread-safe: one search's own.

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quavel {

class LocationQuota {
public:
    static constexpr size_t kPerHost = 8;
    static constexpr size_t kTotal = 256;
    // Answers of a host that is still calm: a renderer answers each sending
    // of the search once or twice for each search target.
    static constexpr size_t kCalmAnswers = 3 * kPerHost;
    // Hosts whose answers are counted without holding a place; one beyond
    // them presses (a flood of hosts is no renderer answering late).
    static constexpr size_t kTracked = 4 * kTotal;
    // Paths heard are remembered, to tell one named again, in two turns of
    // this many: the older turn is forgotten as a third begins.
    static constexpr size_t kRemembered = 8192;

    // `window`: the seconds within which devices answer (the search's MX).
    LocationQuota(std::set<std::string> known, double window);

    // An answer naming `url`, `elapsed` seconds into the search; `local`:
    // its sender is on a network this machine is on. True when the URL took
    // a place (or is known) and is to be fetched.
    bool offer(const std::string& url, double elapsed, bool local = true);
    // The description at `url` could not be had: its place is freed, and the
    // URL takes none again.
    void failed(const std::string& url);
    // The next URL to fetch, marked as fetched; none while every URL kept is.
    std::optional<std::string> next();
    // Whether next() has a URL.
    bool waiting() const { return unstarted_ > 0; }
    // The URLs kept: those of calm hosts in the order they came, then the others.
    std::vector<std::string> kept() const;

    // The host a URL names, in lower case; "" for no URL with a host.
    static std::string hostOf(std::string_view url);

private:
    struct Place {
        std::string url;
        std::string host;
        bool known;
        bool local;
        bool started = false;
        bool again = false;  // named by more than one answer
    };
    struct Host {
        size_t held = 0;     // places, not counting known URLs
        size_t answers = 0;  // answers naming it, repeats included
        size_t started = 0;  // fetches started of its URLs
        bool refused = false;
        bool failed = false;  // a fetch of one of its URLs failed
        bool pressing() const { return refused || answers > kCalmAnswers; }
    };
    size_t open(double elapsed) const;
    // Whether it took the latest place of a sender from elsewhere.
    bool takeFromElsewhere();
    // Whether it took the latest place of the host holding the most, when
    // that one holds at least two more than `held`.
    bool takeFromBusiest(size_t held);
    // Whether it took the latest place of the pressing host that answered most.
    bool takeFromPressing();
    // Whether it took the latest place `host` holds for a path named once.
    bool takeFromOnce(const std::string& host);
    // Whether `url` was heard before in this search; remembers it.
    bool heardBefore(const std::string& url);
    void free(std::vector<Place>::iterator place);
    void freeLatestOf(const std::string& host);

    const std::set<std::string> known_;
    const double window_;
    std::vector<Place> places_;
    std::set<std::string> urls_;          // of places_
    std::set<std::string> failed_;        // take no place again
    std::unordered_set<size_t> heard_[2];  // hashes of the paths heard: this turn's, the last
    std::map<std::string, Host> hosts_;   // those holding places, and up to kTracked more
    size_t counted_ = 0;                  // places held, not counting known URLs
    size_t elsewhere_ = 0;                // of them, by senders from elsewhere
    size_t unstarted_ = 0;                // places not fetched yet
};

}  // namespace quavel
