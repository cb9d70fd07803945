#pragma once
// The API's routes: method and path, matched exactly (case-sensitive, a
// trailing "/" makes another path), first row first.

#include <functional>
#include <string>
#include <vector>

#include "API/APIRoutes.h"

namespace quavel {

class Player;
class Library;

class RouteTable {
public:
    // A route handler: a function of the player, the library and the request.
    // Main thread.
    using Handler = std::function<APIRoutes::Result(Player& player, Library& library,
                                                    const APIRoutes::Query& query, const Json& body)>;

    void add(std::string method, std::string path, Handler handler);
    // The handler of the first row with this method and path, or nullptr.
    const Handler* find(const std::string& method, const std::string& path) const;

    // The app's table: every route whose services the app has.
    static const RouteTable& standard();

private:
    struct Row {
        std::string method, path;
        Handler handler;
    };
    std::vector<Row> rows_;
};

}  // namespace quavel
