/*
 * Carries a tool's request to the application and decides whether it may be sent again. call()
 * reads the port and token afresh for each attempt and passes them to rawCall(), which checks who
 * listens on the port before it builds a request holding the token. rawCall() sorts the outcome
 * into a CallResult kind, and call() repeats the request for NotRunning alone. After a first try
 * of that kind, call() launches the application if it is not running, then polls until a deadline.
 */
#include "Bridge/ApiClient.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include "Platform/AtomicFile.h"
#include "Platform/Clock.h"
#include "Platform/Http.h"
#include "Platform/PercentEncoding.h"
#include "Platform/XdgDirs.h"
#include "Bridge/AppProcess.h"
#include "Platform/Json.h"

namespace quavel::mcp {
namespace {

// The application says "still starting" with a 409 marked "starting"; one
// that predates the mark says it only in its (Spanish) error text.
constexpr const char* kStartingMarker = "iniciando";
constexpr const char* kNotOpenLine = "Quavel no está abierto; abriéndolo";

// The JSON library's dump() throws by default on a string that is not valid UTF-8, so serializing
// the text serves as the check.
bool isUtf8(const std::string& text) {
    try {
        (void)Json(text).dump();
        return true;
    } catch (const Json::exception&) {
        return false;
    }
}

CallResult notRunning() {
    CallResult r;
    r.kind = CallResult::Kind::NotRunning;
    return r;
}

// Failed is left out on purpose: such a request may already have been carried out, and a second
// one would repeat its effect.
bool resendable(const CallResult& r) { return r.kind == CallResult::Kind::NotRunning; }

}  // namespace

std::string apiInfoPath() { return Xdg::dataHome() + "/" + Xdg::kAppFolder + "/api.json"; }

std::optional<ApiInfo> parseApiInfo(std::string_view text) {
    // Text that does not parse becomes a JSON null and is turned away by the object check below.
    const Json root = parseJson(text).value_or(Json());
    if (!root.is_object()) return std::nullopt;
    const auto port = root.find("port");
    const auto token = root.find("token");
    if (port == root.end() || !port->is_number_integer() || token == root.end() || !token->is_string())
        return std::nullopt;
    ApiInfo info;
    // An out-of-range port is kept as -1, for which no URL is formed.
    const int64_t port64 = port->is_number_unsigned()
                               ? (port->get<uint64_t>() <= 65535 ? int64_t(port->get<uint64_t>()) : -1)
                               : port->get<int64_t>();
    // 70000 arrives here as -1 already, while 0 and negative numbers become -1 on this line.
    // rawCall answers such a port with Bad, so call() gives up at once and does not retry.
    info.port = port64 >= 1 && port64 <= 65535 ? int(port64) : -1;
    info.token = token->get<std::string>();
    // A missing or unsuitable pid does not reject the file, since the port and token are enough to
    // send a request.
    if (const auto pid = root.find("pid"); pid != root.end() && pid->is_number_integer() && pid->get<int64_t>() > 0)
        info.pid = pid->get<int64_t>();
    // The bytes are read as unsigned: as a signed char, a UTF-8 byte such as 0xC3 would be
    // negative and count as a control character.
    for (unsigned char c : info.token)
        if (c < 0x20 || c == 0x7f) return std::nullopt;
    return info;
}

ApiClient::Hooks ApiClient::systemHooks(const std::string& appFolder) {
    Hooks h;
    h.readInfoFile = [] { return AtomicFile::read(apiInfoPath()); };
    h.listener = [](int port) { return loopbackListener(port); };
    // Only the process that published api.json is the application this
    // bridge talks to; another program of that name, or a copy running with
    // another data folder, is not.
    h.isRunning = [] {
        const auto text = AtomicFile::read(apiInfoPath());
        const auto info = text ? parseApiInfo(*text) : std::nullopt;
        // The bound comes before the cast because a larger number would be cut down to some other
        // process's id: 4294967297 would become 1.
        return info && info->pid <= INT32_MAX && processIs(pid_t(info->pid), "quavel", geteuid());
    };
    h.log = [](const std::string& message) {
        const std::string line = "[quavel-mcp] " + message + "\n";
        // write() may take only part of the line, so the rest is sent in further rounds; on an
        // error the remainder is dropped.
        for (size_t done = 0; done < line.size();) {
            const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
            if (n <= 0) break;
            done += size_t(n);
        }
    };
    // The log function is copied into the lambda, so it must be set before this line, and the hook
    // stays valid after `h` is returned.
    h.launch = [program = appFolder + "/quavel", log = h.log] {
        std::string error;
        if (startDetached(program, &error)) return true;
        log(error);
        return false;
    };
    h.sleep = [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); };
    return h;
}

ApiClient::ApiClient(Hooks hooks, const Http& http, const Clock& clock, std::string notReachedText)
    : hooks_(std::move(hooks)), http_(http), clock_(clock), notReachedText_(std::move(notReachedText)) {}

// A missing file and one that does not parse look the same to call(): there is nobody to ask yet.
std::optional<ApiInfo> ApiClient::readInfo() const {
    const auto text = hooks_.readInfoFile();
    return text ? parseApiInfo(*text) : std::nullopt;
}

CallResult ApiClient::rawCall(const ApiInfo& info, const std::string& method, const std::string& path,
                              const Query& query, const std::optional<Json>& body) {
    CallResult result;
    if (info.port < 1 || path.empty() || path[0] != '/') {
        result.kind = CallResult::Kind::Bad;
        result.message = "URL no válida";
        return result;
    }
    // The token goes only to a socket of this user: after the application
    // quits, another user could take its port and collect the token.
    switch (hooks_.listener(info.port)) {
    case ListenerState::Own: break;
    case ListenerState::Missing: return notRunning();
    case ListenerState::Foreign:
        // The last port reported is remembered, so the retries of call() do not repeat the line,
        // while a different foreign port is reported anew.
        if (info.port != foreignPortLogged_)
            hooks_.log("el puerto " + std::to_string(info.port) + " es de otro usuario; no le envío la clave");
        foreignPortLogged_ = info.port;
        return notRunning();
    }

    Http::Request request;
    request.method = method;
    request.url = "http://127.0.0.1:" + std::to_string(info.port) + path;
    // Items a=1 and b=2 give "?a=1&b=2". The path must not bring a query of its own, because the
    // first item is always joined with a question mark.
    for (size_t i = 0; i < query.size(); ++i)
        request.url += (i ? "&" : "?") + percentEncode(query[i].first) + "=" + percentEncode(query[i].second);
    request.timeout = requestTimeout;
    request.stallTimeout = stallTimeout;
    // A redirect comes back as its own status and ends as kind Http, so the exchange stays on the
    // port whose listener was checked.
    request.followRedirects = false;
    request.headers.emplace_back("Authorization", "Bearer " + info.token);
    if (body) {
        request.headers.emplace_back("Content-Type", "application/json");
        // Invalid UTF-8 in the body is replaced by the Unicode replacement character, where the
        // default handler would throw.
        request.body = body->dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    const Http::Response response = http_.perform(request);

    if (response.failure != Http::Failure::None) {
        // Resending is safe only when nothing can have reached the application:
        // the connection was never made, or the request only reads.
        using F = Http::Failure;
        const bool undelivered = response.failure == F::Connect;
        const bool transport = response.failure == F::Timeout || response.failure == F::ShortBody ||
                               response.failure == F::Other;
        // A POST whose connection was refused may be sent again, but one that timed out is Failed.
        // A GET that timed out may be repeated.
        if (undelivered || (method == "GET" && transport)) return notRunning();
        result.kind = CallResult::Kind::Failed;
        result.message = response.error;
        return result;
    }

    result.status = response.status;
    Json parsed = parseJson(response.body).value_or(Json());
    // Any other reply leaves `object` as the empty object, so the lookups below need no check of
    // its type.
    if (parsed.is_object()) result.object = std::move(parsed);
    if (response.status == 200) {
        if (!response.body.empty() && isUtf8(response.body)) result.raw = response.body;
        return result;
    }
    if (response.status == 409) {
        const auto starting = result.object.find("starting");
        const auto error = result.object.find("error");
        // The mark counts only as the JSON boolean true. A 409 with neither sign is an ordinary
        // refusal and is returned as kind Http.
        if ((starting != result.object.end() && *starting == true) ||
            (error != result.object.end() && error->is_string() &&
             error->get<std::string>().find(kStartingMarker) != std::string::npos))
            return notRunning();
    }
    result.kind = CallResult::Kind::Http;
    return result;
}

CallResult ApiClient::call(const std::string& method, const std::string& path, const Query& query,
                           const std::optional<Json>& body) {
    if (const auto info = readInfo()) {
        CallResult first = rawCall(*info, method, path, query, body);
        if (!resendable(first)) return first;
    }
    if (!hooks_.isRunning()) {
        hooks_.log(kNotOpenLine);
        // The hook's result is not used; whether the application came up is judged by the retries
        // below.
        hooks_.launch();
    }
    // The wait is counted from here, after the first try and the launch. The deadline is tested
    // only between attempts, so one begun at 19 seconds may still take its full request timeout.
    const double deadline = clock_.monotonic() + kLaunchWait;
    while (clock_.monotonic() < deadline) {
        hooks_.sleep(kRetryInterval);
        // The file is read again in each round because an application that has just started may
        // publish another port and token.
        const auto info = readInfo();
        if (!info) continue;
        CallResult next = rawCall(*info, method, path, query, body);
        if (!resendable(next)) return next;
    }
    CallResult result;
    result.kind = CallResult::Kind::Bad;
    result.message = notReachedText_;
    return result;
}

}  // namespace quavel::mcp
