#pragma once
// The bridge's client for the application's local control API: it finds the
// port and token in api.json, sends one request over loopback, and starts the
// application when it is not running, retrying while it comes up.

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Bridge/ListenerOwner.h"

namespace quavel {
class Clock;
class Http;
}  // namespace quavel

namespace quavel::mcp {

using Json = nlohmann::json;
// Query items in order; the application reads them by name.
using Query = std::vector<std::pair<std::string, std::string>>;

struct ApiInfo {
    int port = 0;
    std::string token;
    int64_t pid = 0;  // the application that wrote the file; 0 when it says none
};

// $XDG_DATA_HOME/Quavel/api.json, where the application publishes its port and token.
std::string apiInfoPath();

// "port" must be a JSON integer and "token" a JSON string; "pid" is read
// when it is a positive integer; other members are ignored. A token holding control characters is refused: it would end up
// inside the request's header block.
std::optional<ApiInfo> parseApiInfo(std::string_view text);

// What one call ended in.
struct CallResult {
    enum class Kind {
        Ok,          // status 200: `object`, and `raw` when the body is UTF-8 text
        Http,        // another status: `status` and the reply `object` (empty when not an object)
        Bad,         // a failure with a ready message for the user: `message`
        NotRunning,  // nothing reached the application, or it is still starting: safe to resend
        Failed,      // the request may have reached the application but no answer came: `message`
    };
    Kind kind = Kind::Ok;
    Json object = Json::object();
    long status = 0;
    std::string message;
    std::optional<std::string> raw;
};

// The one operation the tools use.
class Api {
public:
    virtual ~Api() = default;
    // body: nullopt sends no body (GET); an object is sent as JSON, "{}" included.
    virtual CallResult call(const std::string& method, const std::string& path, const Query& query,
                            const std::optional<Json>& body) = 0;
};

class ApiClient : public Api {
public:
    // Everything the client reaches outside itself, replaceable in tests.
    struct Hooks {
        std::function<std::optional<std::string>()> readInfoFile;  // the text of api.json
        std::function<ListenerState(int port)> listener;           // who listens on 127.0.0.1:port
        std::function<bool()> isRunning;                           // the application of api.json runs
        std::function<bool()> launch;                              // starts it, detached
        std::function<void(double seconds)> sleep;
        std::function<void(const std::string&)> log;               // one diagnostic line
    };
    // The real environment: api.json under the XDG data folder, /proc, and
    // `quavel` in appFolder.
    static Hooks systemHooks(const std::string& appFolder);

    static constexpr double kRequestTimeout = 60;  // seconds for one exchange
    static constexpr double kStallTimeout = 15;    // seconds one exchange may go without a byte
    static constexpr double kLaunchWait = 20;      // seconds of retries after a failed first try
    static constexpr double kRetryInterval = 0.7;

    // notReachedText: the message when the application never answers.
    ApiClient(Hooks hooks, const Http& http, const Clock& clock, std::string notReachedText);

    CallResult call(const std::string& method, const std::string& path, const Query& query,
                    const std::optional<Json>& body) override;

    // Seconds one exchange may take, and may go silent (tests shorten them).
    double requestTimeout = kRequestTimeout;
    double stallTimeout = kStallTimeout;

    // One request, no retry.
    CallResult rawCall(const ApiInfo& info, const std::string& method, const std::string& path,
                       const Query& query, const std::optional<Json>& body);

private:
    std::optional<ApiInfo> readInfo() const;

    Hooks hooks_;
    const Http& http_;
    const Clock& clock_;
    std::string notReachedText_;
    int foreignPortLogged_ = 0;  // said once, not on every retry
};

}  // namespace quavel::mcp
