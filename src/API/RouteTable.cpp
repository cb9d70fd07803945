#include "API/RouteTable.h"

#include "Version.h"

namespace quavel {
namespace {

APIRoutes::Result ping(Player&, Library&, const APIRoutes::Query&, const Json&) {
    return {200, {{"app", "Quavel"}, {"version", kVersion}}};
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
        t.add("GET", "/v1/ping", ping);
        return t;
    }();
    return table;
}

}  // namespace quavel
