#include "API/RouteTable.h"

#include "Version.h"

namespace quavel {
namespace {

APIRoutes::Result ping(Player&, Library&, const APIRoutes::Query&, const Json&) {
    return {200, {{"app", "Quavel"}, {"version", kVersion}}};
}

APIRoutes::Result status(Player& player, Library&, const APIRoutes::Query&, const Json&) {
    return {200, APIRoutes::status(player)};
}
APIRoutes::Result control(Player& player, Library&, const APIRoutes::Query&, const Json& body) {
    return APIRoutes::control(player, body);
}
APIRoutes::Result volume(Player& player, Library&, const APIRoutes::Query&, const Json& body) {
    return APIRoutes::setVolume(player, body);
}
APIRoutes::Result queue(Player& player, Library&, const APIRoutes::Query& query, const Json&) {
    return APIRoutes::queue(player, query);
}

}  // namespace

void RouteTable::add(std::string method, std::string path, Handler handler) {
    rows_.push_back({std::move(method), std::move(path), std::move(handler)});
}

const RouteTable::Handler* RouteTable::find(const std::string& method, const std::string& path) const {
    for (const Row& row : rows_)
        if (row.method == method && row.path == path) return &row.handler;
    return nullptr;
}

const RouteTable& RouteTable::standard() {
    static const RouteTable table = [] {
        RouteTable t;
        // In the order of the full table; routes whose services are not in
        // this build yet (the library's) are left out and answer 404.
        t.add("GET", "/v1/ping", ping);
        t.add("GET", "/v1/status", status);
        t.add("POST", "/v1/control", control);
        t.add("POST", "/v1/volume", volume);
        t.add("GET", "/v1/queue", queue);
        return t;
    }();
    return table;
}

}  // namespace quavel
