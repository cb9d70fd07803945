#pragma once
// Which description URLs one SSDP search keeps of the answers it hears: a
// renderer names one or two, and hosts naming hundreds must neither hold the
// others up nor fill memory, nor take every place before a renderer that
// answers late (devices wait a random time within the search's MX before
// answering). So:
//  - a URL of a renderer found before (`known`) is always kept;
//  - any other takes a place while its sender and the host its URL names
//    each hold fewer than kPerHost (a sender's address can be forged, the
//    URL's host is where the description will be fetched) and a place is
//    open: half of the kTotal places are open at once, the other half open
//    evenly over the answer window;
//  - with no place open, a sender on this machine's own network takes the
//    latest place of one from elsewhere (forged senders from any address
//    cannot crowd out the network's own devices); failing that, a sender
//    that holds at least two fewer places than the one holding the most
//    takes that sender's latest place, so the places end up shared evenly
//    between the senders that answered.
// Not thread-safe: one search's own.

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace quavel {

class LocationQuota {
public:
    static constexpr size_t kPerHost = 8;
    static constexpr size_t kTotal = 256;

    // `window`: the seconds within which devices answer (the search's MX).
    LocationQuota(std::set<std::string> known, double window);

    // An answer from `host` naming `url`, `elapsed` seconds into the search;
    // `local`: the sender is on a network this machine is on.
    void offer(const std::string& url, const std::string& host, double elapsed, bool local = true);
    // The URLs kept, in the order they came.
    std::vector<std::string> kept() const;

private:
    struct Place {
        std::string url;
        std::string host;
        std::string urlHost;
        bool known;
        bool local;
    };
    size_t open(double elapsed) const;
    // Frees the latest place of the host holding the most, if it holds at
    // least two more than `host`; whether it did.
    bool takeFromBusiest(const std::string& host);
    // Frees the latest place of a sender from elsewhere, if any; whether it did.
    bool takeFromElsewhere();
    void free(std::vector<Place>::iterator place);

    const std::set<std::string> known_;
    const double window_;
    std::vector<Place> places_;
    std::set<std::string> urls_;              // of places_
    std::map<std::string, size_t> perHost_;   // places held, not counting known URLs
    std::map<std::string, size_t> perUrlHost_;  // the same by the URL's host
    size_t counted_ = 0;                      // places held, not counting known URLs
};

}  // namespace quavel
