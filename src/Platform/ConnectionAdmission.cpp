/*
 * Picks the connections to give up for a newcomer, by rank, then stage and group size, then age.
 * Addresses are first brought to one spelling, so that entries, group counts and known addresses
 * compare as plain text. makeRoom changes nothing and only names victims: an entry leaves the
 * books through remove, and add records the newcomer. keep, know and forget change the ranks that
 * the next makeRoom works from.
 */
#include "Platform/ConnectionAdmission.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace quavel {

std::string ConnectionAdmission::addressOf(std::string_view address) {
    // With no '%', find gives npos and the whole text is taken; "fe80::1%eth0" becomes "fe80::1".
    std::string text(address.substr(0, address.find('%')));
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return text;
    char out[INET6_ADDRSTRLEN] = {};
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        in_addr v4{};
        std::memcpy(&v4, v6.s6_addr + 12, 4);
        inet_ntop(AF_INET, &v4, out, sizeof out);
    } else {
        inet_ntop(AF_INET6, &v6, out, sizeof out);
    }
    return out;
}

std::string ConnectionAdmission::groupOf(std::string_view address) {
    const std::string text = addressOf(address);
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return text;
    // Clears the host half, so "2001:db8:1:2::5" and "2001:db8:1:2::9" both give
    // "2001:db8:1:2::/64".
    std::memset(v6.s6_addr + 8, 0, 8);
    char out[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, &v6, out, sizeof out);
    return std::string(out) + "/64";
}

ConnectionAdmission::Rank ConnectionAdmission::rankOf(const Entry& e) const {
    if (e.kept) return Kept;
    return known_.count(e.address) ? Known : Stranger;
}

std::optional<std::vector<uint64_t>> ConnectionAdmission::makeRoom(std::string_view address) const {
    const std::string own = groupOf(address);
    const auto ownHeld = held_.find(own);
    const bool groupFull = ownHeld != held_.end() && ownHeld->second >= limits_.maxPerGroup;
    // A maxPerGroup of 0 must not pass here: the search below then finds nothing of the group's to
    // take and refuses.
    if (!groupFull && entries_.size() < limits_.maxConnections && limits_.maxPerGroup > 0) return std::vector<uint64_t>{};
    // A working copy: victims leave it as they are chosen, so none is picked twice.
    std::map<uint64_t, Rank> ranks;
    for (const auto& [id, e] : entries_) ranks[id] = rankOf(e);
    size_t total = entries_.size();
    std::vector<uint64_t> victims;
    auto take = [&](uint64_t id) {
        --total;
        ranks.erase(id);
        victims.push_back(id);
    };
    // The oldest connection of that rank among those `in` accepts, from the first of the stages that has one.
    auto oldest = [&](Rank rank, std::initializer_list<Stage> stages, auto in) -> std::optional<uint64_t> {
        // Stage comes before age; within a stage the map runs by rising id, so the first match is
        // the oldest.
        for (const Stage stage : stages)
            for (const auto& [id, r] : ranks)
                if (r == rank && entries_.at(id).stage == stage && in(entries_.at(id))) return id;
        return std::nullopt;
    };

    if (groupFull || limits_.maxPerGroup == 0) {
        std::optional<uint64_t> id;
        for (int rank = Stranger; rank < kRanks && !id; ++rank)
            id = oldest(Rank(rank), {Stage::Spent, Stage::Arriving, Stage::Answering},
                        [&](const Entry& e) { return e.group == own; });
        if (!id) return std::nullopt;
        take(*id);
    }
    // Runs after the group's own victim is counted off, so that one may already be enough.
    while (total >= limits_.maxConnections) {
        std::optional<uint64_t> id;
        for (int rank = Stranger; rank < kRanks && !id; ++rank) {
            id = oldest(Rank(rank), {Stage::Spent}, [](const Entry&) { return true; });
            if (id) break;
            // Else the group holding the most of this rank, the newcomer counted with its own.
            std::map<std::string, size_t> takeable;
            for (const auto& [entryID, r] : ranks)
                if (r == rank) ++takeable[entries_.at(entryID).group];
            if (takeable.empty()) continue;
            // With 3 takeable connections in each of two groups, the newcomer's counts as 4 and
            // gives one up itself. A group with none of this rank is not added, as it has nothing
            // to take.
            if (const auto it = takeable.find(own); it != takeable.end()) ++it->second;
            size_t most = 0;
            for (const auto& [group, count] : takeable) most = std::max(most, count);
            id = oldest(Rank(rank), {Stage::Arriving, Stage::Answering},
                        [&](const Entry& e) { return takeable.at(e.group) == most; });
        }
        // Reached with maxConnections at 0, once no entry is left to take.
        if (!id) return std::nullopt;
        take(*id);
    }
    return victims;
}

void ConnectionAdmission::add(uint64_t id, std::string_view address) {
    Entry e;
    e.address = addressOf(address);
    e.group = groupOf(address);
    // id must be new: a reused one would replace its entry yet be counted in held_ twice.
    ++held_[e.group];
    entries_[id] = std::move(e);
}

void ConnectionAdmission::set(uint64_t id, Stage stage) {
    if (const auto it = entries_.find(id); it != entries_.end()) it->second.stage = stage;
}

void ConnectionAdmission::keep(uint64_t id, std::string_view owner) {
    const auto it = entries_.find(id);
    if (it == entries_.end()) return;
    // Comes before the cap is checked, so a connection beyond its group's share still ranks as
    // Known.
    know(it->second.address, owner);
    if (it->second.kept) return;
    size_t kept = 0;
    for (const auto& [other, e] : entries_) kept += e.kept && e.group == it->second.group;
    if (kept < limits_.maxKeptPerGroup) {
        it->second.kept = true;
        it->second.owner = std::string(owner);
    }
}

void ConnectionAdmission::know(std::string_view address, std::string_view owner) {
    KnownAddress& k = known_[addressOf(address)];
    // A fresh serial on every call makes eviction go by last use, not first; at most one address
    // is added per call, so dropping one restores the limit.
    k.serial = ++knownSerial_;
    k.owners.emplace(owner);
    if (known_.size() <= limits_.maxKnown) return;
    auto stalest = known_.begin();
    for (auto it = known_.begin(); it != known_.end(); ++it)
        if (it->second.serial < stalest->second.serial) stalest = it;
    known_.erase(stalest);
}

void ConnectionAdmission::forget(std::string_view owner) {
    for (auto& [id, e] : entries_)
        if (e.kept && e.owner == owner) e.kept = false;
    for (auto it = known_.begin(); it != known_.end();) {
        // The erase runs first, and the address goes only if this owner was on it and was the
        // last.
        const bool gone = it->second.owners.erase(std::string(owner)) > 0 && it->second.owners.empty();
        it = gone ? known_.erase(it) : std::next(it);
    }
}

void ConnectionAdmission::remove(uint64_t id) {
    const auto it = entries_.find(id);
    if (it == entries_.end()) return;
    // Dropping a count at 0 keeps held_ to groups that have connections; it must precede the erase
    // below, which ends the entry's group text.
    if (--held_[it->second.group] == 0) held_.erase(it->second.group);
    entries_.erase(it);
}

}  // namespace quavel
