#pragma once
// The bridge's fifteen tools: each maps its arguments onto exactly one request
// of the application's local API. The bridge validates nothing itself; the
// application's routes decide what the arguments mean.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Bridge/ApiClient.h"

namespace quavel::mcp {

struct Tool {
    std::string name;
    std::string description;  // for the language model, in Spanish
    Json properties;          // JSON Schema "properties" of the arguments
    std::vector<std::string> required;
    bool readOnly = false;
    std::function<CallResult(const Json& arguments, Api& api)> run;

    // The tool's entry in tools/list.
    Json json() const;
};

// The tools in listing order.
const std::vector<Tool>& tools();
// nullptr when there is no tool of that name.
const Tool* toolByName(const std::string& name);

// The raw values of the application's smart lists, in their order.
const std::vector<std::string>& smartlists();

// The listed arguments that are present and not null, copied unchanged.
Json pick(const Json& arguments, const std::vector<std::string>& names);
// Query items from (argument, query name) pairs: non-empty strings as they
// are, numbers (and booleans, as 1 and 0) in text form; anything else is dropped.
Query query(const Json& arguments, const std::vector<std::pair<std::string, std::string>>& pairs);
// The argument as query text, by the same rule.
std::optional<std::string> queryText(const Json& arguments, const std::string& name);

}  // namespace quavel::mcp
