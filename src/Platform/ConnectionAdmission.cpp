#include "Platform/ConnectionAdmission.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace quavel {

std::string ConnectionAdmission::groupOf(std::string_view address) {
    std::string text(address.substr(0, address.find('%')));
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return text;
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return text;
    char out[INET6_ADDRSTRLEN] = {};
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        std::memcpy(&v4, v6.s6_addr + 12, 4);
        inet_ntop(AF_INET, &v4, out, sizeof out);
        return out;
    }
    std::memset(v6.s6_addr + 8, 0, 8);
    inet_ntop(AF_INET6, &v6, out, sizeof out);
    return std::string(out) + "/64";
}

std::optional<std::vector<uint64_t>> ConnectionAdmission::makeRoom(std::string_view address) const {
    const std::string own = groupOf(address);
    std::map<std::string, size_t> held = held_;
    size_t total = entries_.size();
    std::set<uint64_t> taken;
    std::vector<uint64_t> victims;
    // Kept connections only once nothing else is left: a server held by
    // paired devices alone lets their oldest go rather than refuse them all.
    bool keptToo = false;
    auto takeable = [&](uint64_t id, const Entry& e) { return (keptToo || !e.kept) && !taken.count(id); };
    auto take = [&](uint64_t id) {
        const Entry& e = entries_.at(id);
        taken.insert(id);
        victims.push_back(id);
        --held[e.group];
        --total;
    };
    // The oldest takeable connection in that stage among those `in` accepts.
    auto oldest = [&](Stage stage, auto in) -> std::optional<uint64_t> {
        for (const auto& [id, e] : entries_)
            if (e.stage == stage && takeable(id, e) && in(e)) return id;
        return std::nullopt;
    };
    auto firstOf = [&](auto in) -> std::optional<uint64_t> {
        for (const bool kept : {false, true}) {
            keptToo = kept;
            for (const Stage stage : {Stage::Spent, Stage::Arriving, Stage::Answering})
                if (const auto id = oldest(stage, in)) return id;
        }
        return std::nullopt;
    };

    if (held[own] >= limits_.maxPerGroup) {
        const auto id = firstOf([&](const Entry& e) { return e.group == own; });
        if (!id) return std::nullopt;
        take(*id);
    }
    while (total >= limits_.maxConnections) {
        keptToo = false;
        std::optional<uint64_t> id = oldest(Stage::Spent, [](const Entry&) { return true; });
        // Else the group holding the most, among those with something to give.
        for (const bool kept : {false, true}) {
            if (id) break;
            keptToo = kept;
            size_t most = 0;
            for (const auto& [entryID, e] : entries_)
                if (takeable(entryID, e)) most = std::max(most, held[e.group] + (e.group == own ? 1 : 0));
            auto busiest = [&](const Entry& e) { return held[e.group] + (e.group == own ? 1 : 0) == most; };
            if (most) id = firstOf(busiest);
        }
        if (!id) return std::nullopt;
        take(*id);
    }
    return victims;
}

void ConnectionAdmission::add(uint64_t id, std::string_view address) {
    Entry e;
    e.group = groupOf(address);
    ++held_[e.group];
    entries_[id] = std::move(e);
}

void ConnectionAdmission::set(uint64_t id, Stage stage) {
    if (const auto it = entries_.find(id); it != entries_.end()) it->second.stage = stage;
}

void ConnectionAdmission::keep(uint64_t id) {
    if (const auto it = entries_.find(id); it != entries_.end()) it->second.kept = true;
}

void ConnectionAdmission::remove(uint64_t id) {
    const auto it = entries_.find(id);
    if (it == entries_.end()) return;
    if (--held_[it->second.group] == 0) held_.erase(it->second.group);
    entries_.erase(it);
}

}  // namespace quavel
