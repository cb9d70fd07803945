#include "Network/LocationQuota.h"

#include <algorithm>
#include <cmath>

namespace quavel {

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
    urls_.erase(last->url);
    places_.erase(std::next(last).base());
    if (--perHost_[from] == 0) perHost_.erase(from);
    --counted_;
    return true;
}

void LocationQuota::offer(const std::string& url, const std::string& host, double elapsed) {
    if (urls_.count(url)) return;
    const bool known = known_.count(url) > 0;
    if (!known) {
        const auto own = perHost_.find(host);
        if (own != perHost_.end() && own->second >= kPerHost) return;
        if (counted_ >= open(elapsed) && !takeFromBusiest(host)) return;
        ++perHost_[host];
        ++counted_;
    }
    urls_.insert(url);
    places_.push_back({url, host, known});
}

std::vector<std::string> LocationQuota::kept() const {
    std::vector<std::string> out;
    out.reserve(places_.size());
    for (const Place& p : places_) out.push_back(p.url);
    return out;
}

}  // namespace quavel
