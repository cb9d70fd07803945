#include "Network/LocationQuota.h"

#include <QUrl>

#include <algorithm>
#include <cmath>

namespace quavel {

std::string LocationQuota::serverOf(const std::string& url) {
    const QUrl parsed(QString::fromStdString(url));
    const QString host = parsed.host().toLower();
    if (!parsed.isValid() || host.isEmpty()) return {};
    const std::string name = host.contains(u':') ? "[" + host.toStdString() + "]" : host.toStdString();
    return name + ":" + std::to_string(parsed.port(80));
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
    const auto busiest = std::max_element(servers_.begin(), servers_.end(),
                                          [](const auto& a, const auto& b) { return a.second.held < b.second.held; });
    if (busiest == servers_.end() || busiest->second.held < held + 2) return false;
    freeLatestOf(busiest->first);
    return true;
}

bool LocationQuota::takeFromPressing() {
    const auto hardest = std::max_element(servers_.begin(), servers_.end(), [](const auto& a, const auto& b) {
        const auto rank = [](const Server& s) { return s.held > 0 && s.pressing() ? s.answers : 0; };
        return rank(a.second) < rank(b.second);
    });
    if (hardest == servers_.end() || hardest->second.held == 0 || !hardest->second.pressing()) return false;
    freeLatestOf(hardest->first);
    return true;
}

void LocationQuota::freeLatestOf(const std::string& server) {
    const auto last = std::find_if(places_.rbegin(), places_.rend(),
                                   [&](const Place& p) { return !p.known && p.server == server; });
    free(std::next(last).base());
}

void LocationQuota::free(std::vector<Place>::iterator place) {
    --servers_[place->server].held;
    --counted_;
    if (!place->local) --elsewhere_;
    urls_.erase(place->url);
    places_.erase(place);
}

void LocationQuota::offer(const std::string& url, double elapsed, bool local) {
    const std::string server = serverOf(url);
    const auto tracked = servers_.find(server);
    Server* own = tracked != servers_.end() ? &tracked->second
                  : servers_.size() < kTracked + kTotal ? &servers_[server]
                                                        : nullptr;
    Server untracked;  // one server too many to count: taken for one that presses
    untracked.refused = true;
    Server& counted = own ? *own : untracked;
    ++counted.answers;
    if (urls_.count(url)) return;
    const bool known = known_.count(url) > 0;
    if (!known) {
        const bool room = counted.held < kPerServer &&
                          (counted_ < open(elapsed) || (local && takeFromElsewhere()) || takeFromBusiest(counted.held) ||
                           (counted.held == 0 && !counted.pressing() && takeFromPressing()));
        if (!room) {
            counted.refused = true;
            return;
        }
        Server& holder = own ? *own : (servers_[server] = counted);
        ++holder.held;
        ++counted_;
        if (!local) ++elsewhere_;
    }
    urls_.insert(url);
    places_.push_back({url, server, known, local});
}

std::vector<std::string> LocationQuota::kept() const {
    const auto calm = [&](const Place& p) {
        const auto it = servers_.find(p.server);
        return it != servers_.end() && !it->second.pressing();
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
