#include "Network/LocationQuota.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace quavel {

std::string LocationQuota::hostOf(std::string_view url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return {};
    std::string_view authority = url.substr(scheme + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
    const size_t end = authority.starts_with('[') ? authority.find(']') : authority.find(':');
    std::string host(authority.substr(0, end == std::string_view::npos ? end : end + (authority[end] == ']')));
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return host;
}

LocationQuota::LocationQuota(std::set<std::string> known, double window)
    : known_(std::move(known)), window_(window) {}

size_t LocationQuota::open(double elapsed) const {
    const double share = window_ > 0 ? std::clamp(elapsed / window_, 0.0, 1.0) : 1.0;
    return kTotal / 2 + size_t(std::floor(double(kTotal - kTotal / 2) * share));
}

bool LocationQuota::takeFromElsewhere() {
    if (elsewhere_ == 0) return false;
    const auto last = std::find_if(places_.rbegin(), places_.rend(), [](const Place& p) { return !p.known && !p.local; });
    free(std::next(last).base());
    return true;
}

bool LocationQuota::takeFromBusiest(size_t held) {
    const auto busiest = std::max_element(hosts_.begin(), hosts_.end(),
                                          [](const auto& a, const auto& b) { return a.second.held < b.second.held; });
    if (busiest == hosts_.end() || busiest->second.held < held + 2) return false;
    freeLatestOf(busiest->first);
    return true;
}

bool LocationQuota::takeFromPressing() {
    const auto hardest = std::max_element(hosts_.begin(), hosts_.end(), [](const auto& a, const auto& b) {
        const auto rank = [](const Host& h) { return h.held > 0 && h.pressing() ? h.answers : 0; };
        return rank(a.second) < rank(b.second);
    });
    if (hardest == hosts_.end() || hardest->second.held == 0 || !hardest->second.pressing()) return false;
    freeLatestOf(hardest->first);
    return true;
}

bool LocationQuota::takeFromOnce(const std::string& host) {
    const auto last = std::find_if(places_.rbegin(), places_.rend(),
                                   [&](const Place& p) { return !p.known && !p.again && p.host == host; });
    if (last == places_.rend()) return false;
    free(std::next(last).base());
    return true;
}

bool LocationQuota::heardBefore(const std::string& url) {
    const size_t hash = std::hash<std::string>{}(url);
    if (heard_[0].count(hash) || heard_[1].count(hash)) return true;
    if (heard_[0].size() >= kRemembered) heard_[1] = std::exchange(heard_[0], {});
    heard_[0].insert(hash);
    return false;
}

void LocationQuota::freeLatestOf(const std::string& host) {
    const auto last = std::find_if(places_.rbegin(), places_.rend(),
                                   [&](const Place& p) { return !p.known && p.host == host; });
    free(std::next(last).base());
}

void LocationQuota::free(std::vector<Place>::iterator place) {
    if (!place->known) {
        --hosts_[place->host].held;
        --counted_;
        if (!place->local) --elsewhere_;
    }
    if (!place->started) --unstarted_;
    urls_.erase(place->url);
    places_.erase(place);
}

bool LocationQuota::offer(const std::string& url, double elapsed, bool local) {
    const std::string host = hostOf(url);
    const auto tracked = hosts_.find(host);
    Host* own = tracked != hosts_.end() ? &tracked->second : hosts_.size() < kTracked + kTotal ? &hosts_[host] : nullptr;
    Host untracked;  // one host too many to count: taken for one that presses
    untracked.refused = true;
    Host& counted = own ? *own : untracked;
    ++counted.answers;
    const bool again = heardBefore(url);
    if (urls_.count(url)) {
        std::find_if(places_.begin(), places_.end(), [&](const Place& p) { return p.url == url; })->again = true;
        return false;
    }
    if (failed_.count(url)) return false;
    const bool known = known_.count(url) > 0;
    if (!known) {
        const bool full = counted.held >= kPerHost;
        const bool room = (again || !counted.failed) &&
                          ((!full && (counted_ < open(elapsed) || (local && takeFromElsewhere()) ||
                                      takeFromBusiest(counted.held) ||
                                      (counted.held == 0 && !counted.pressing() && takeFromPressing()))) ||
                           (again && takeFromOnce(host)));
        if (!room) {
            if (full) counted.refused = true;
            return false;
        }
        Host& holder = own ? *own : (hosts_[host] = counted);
        ++holder.held;
        ++counted_;
        if (!local) ++elsewhere_;
    }
    urls_.insert(url);
    places_.push_back({url, host, known, local, false, again});
    ++unstarted_;
    return true;
}

void LocationQuota::failed(const std::string& url) {
    failed_.insert(url);
    if (const auto host = hosts_.find(hostOf(url)); host != hosts_.end()) host->second.failed = true;
    const auto place = std::find_if(places_.begin(), places_.end(), [&](const Place& p) { return p.url == url; });
    if (place != places_.end()) free(place);
}

std::optional<std::string> LocationQuota::next() {
    if (unstarted_ == 0) return std::nullopt;
    // Known first, then paths named again, then hosts with no failed fetch,
    // then calm hosts, each host's first before any host's second, then as they came.
    const auto rank = [&](const Place& p) {
        const auto it = hosts_.find(p.host);
        const bool calm = it != hosts_.end() && !it->second.pressing();
        const bool failed = it != hosts_.end() && it->second.failed;
        return std::make_tuple(!p.known, !p.again, failed, !calm, it != hosts_.end() ? it->second.started : 0);
    };
    auto best = places_.end();
    for (auto p = places_.begin(); p != places_.end(); ++p)
        if (!p->started && (best == places_.end() || rank(*p) < rank(*best))) best = p;
    best->started = true;
    --unstarted_;
    ++hosts_[best->host].started;
    return best->url;
}

std::vector<std::string> LocationQuota::kept() const {
    const auto calm = [&](const Place& p) {
        const auto it = hosts_.find(p.host);
        return it != hosts_.end() && !it->second.pressing();
    };
    std::vector<std::string> out;
    out.reserve(places_.size());
    for (const Place& p : places_)
        if (calm(p)) out.push_back(p.url);
    for (const Place& p : places_)
        if (!calm(p)) out.push_back(p.url);
    return out;
}

}  // namespace quavel
