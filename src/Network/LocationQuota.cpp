#include "Network/LocationQuota.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace quavel {

namespace {

// The host a URL names, in lower case ("" when it names none).
std::string hostOf(const std::string& url) {
    const size_t scheme = url.find("://");
    const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const bool bracketed = start < url.size() && url[start] == '[';  // an IPv6 address
    size_t end = bracketed ? url.find(']', start) : url.find_first_of(":/?#", start);
    if (bracketed && end != std::string::npos) ++end;
    std::string host = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return host;
}

}  // namespace

LocationQuota::LocationQuota(std::set<std::string> known, double window)
    : known_(std::move(known)), window_(window) {}

size_t LocationQuota::open(double elapsed) const {
    const double share = window_ > 0 ? std::clamp(elapsed / window_, 0.0, 1.0) : 1.0;
    return kTotal / 2 + size_t(std::floor(double(kTotal - kTotal / 2) * share));
}

bool LocationQuota::takeFromBusiest(const std::string& host) {
    const auto busiest = std::max_element(perHost_.begin(), perHost_.end(),
                                          [](const auto& a, const auto& b) { return a.second < b.second; });
    const auto own = perHost_.find(host);
    const size_t held = own == perHost_.end() ? 0 : own->second;
    if (busiest == perHost_.end() || busiest->second < held + 2) return false;
    const std::string from = busiest->first;
    const auto last = std::find_if(places_.rbegin(), places_.rend(),
                                   [&](const Place& p) { return !p.known && p.host == from; });
    free(std::next(last).base());
    return true;
}

bool LocationQuota::takeFromElsewhere() {
    const auto last = std::find_if(places_.rbegin(), places_.rend(), [](const Place& p) { return !p.known && !p.local; });
    if (last == places_.rend()) return false;
    free(std::next(last).base());
    return true;
}

void LocationQuota::free(std::vector<Place>::iterator place) {
    if (--perHost_[place->host] == 0) perHost_.erase(place->host);
    if (--perUrlHost_[place->urlHost] == 0) perUrlHost_.erase(place->urlHost);
    --counted_;
    urls_.erase(place->url);
    places_.erase(place);
}

void LocationQuota::offer(const std::string& url, const std::string& host, double elapsed, bool local) {
    if (urls_.count(url)) return;
    const bool known = known_.count(url) > 0;
    std::string urlHost = hostOf(url);
    if (!known) {
        const auto full = [](const std::map<std::string, size_t>& held, const std::string& key) {
            const auto it = held.find(key);
            return it != held.end() && it->second >= kPerHost;
        };
        if (full(perHost_, host) || full(perUrlHost_, urlHost)) return;
        if (counted_ >= open(elapsed) && !(local && takeFromElsewhere()) && !takeFromBusiest(host)) return;
        ++perHost_[host];
        ++perUrlHost_[urlHost];
        ++counted_;
    }
    urls_.insert(url);
    places_.push_back({url, host, std::move(urlHost), known, local});
}

std::vector<std::string> LocationQuota::kept() const {
    std::vector<std::string> out;
    out.reserve(places_.size());
    for (const Place& p : places_) out.push_back(p.url);
    return out;
}

}  // namespace quavel
