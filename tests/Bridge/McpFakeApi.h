#pragma once
// An application API that records every request and answers with a set result.

#include <optional>
#include <string>
#include <vector>

#include "Bridge/ApiClient.h"

namespace quavel::mcp::test {

struct Request {
    std::string method, path;
    Query query;
    std::optional<Json> body;
};

class RecordingApi : public Api {
public:
    CallResult answer;
    std::vector<Request> requests;

    CallResult call(const std::string& method, const std::string& path, const Query& query,
                    const std::optional<Json>& body) override {
        requests.push_back({method, path, query, body});
        return answer;
    }
};

}  // namespace quavel::mcp::test
