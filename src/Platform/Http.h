#pragma once
// The one client for all outgoing HTTP and HTTPS requests, over libcurl.
// Calls block: make them from worker threads (a SerialQueue), never from the
// main thread. Thread-safe; each call uses its own connection.
//
// Only http and https URLs are accepted, also after redirects. The
// environment's proxy variables are ignored unless a request asks for them.

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quavel {

class Http {
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;
    static constexpr size_t kDefaultMaxBody = size_t(64) << 20;

    enum class Failure {
        None,
        InvalidRequest,  // bad URL or scheme, a pin on plain http
        Connect,         // no route, refused, name not resolved
        Timeout,
        Cancelled,
        TooLarge,        // the body exceeded maxBody
        ShortBody,       // the connection closed before the announced length arrived
        PinRejected,     // the pin hook refused the server's certificate
        Tls,             // another TLS failure (handshake, untrusted certificate)
        Write,           // download(): the file could not be written
        Other,
    };

    struct Request {
        std::string method = "GET";
        std::string url;
        Headers headers;
        std::string body;  // sent when not empty (or when the method is POST/PUT/PATCH)
        double timeout = 30;  // seconds for the whole exchange, connecting included; 0: no limit
        // When above 0, the exchange also fails with Failure::Timeout once no
        // byte has arrived for this many seconds (for long transfers whose
        // total length cannot be bounded in advance). With timeout 0 it also
        // bounds connecting.
        double stallTimeout = 0;
        size_t maxBody = kDefaultMaxBody;
        // When set, the server's leaf certificate is accepted only if this returns
        // true for the SHA-256 of its DER form (lower-case hex); it replaces CA and
        // host-name checks (for self-signed peers). Requires https. Runs on the
        // calling thread during the handshake, before anything is sent.
        std::function<bool(std::string_view sha256Hex)> pin;
        // Checked while the exchange runs; true stops it with Failure::Cancelled,
        // within a second, or at once when set through cancel() below.
        const std::atomic<bool>* cancel = nullptr;
        bool followRedirects = true;  // at most 5
        bool useProxy = false;        // honour http_proxy/https_proxy/all_proxy
    };

    struct Response {
        long status = 0;  // the final response's status (0 when none arrived)
        Headers headers;  // the final response's headers, in order
        std::string body;
        Failure failure = Failure::None;
        std::string error;  // names the failed call and its code; "" on success
        std::string localAddress;  // this machine's address on the connection ("" when none was made)
        // A complete 2xx response.
        bool ok() const { return failure == Failure::None && status >= 200 && status < 300; }
        // The first header of that name (case-insensitive).
        std::optional<std::string> header(std::string_view name) const;
    };

    virtual ~Http() = default;
    virtual Response perform(const Request& request) const;
    // Streams a 2xx body into path (written beside it and renamed when complete,
    // mode 0600); on any failure the target is untouched and nothing is left
    // behind. Any other status keeps its body in the response instead.
    virtual Response download(const Request& request, const std::string& path) const;
    // Hands a 2xx body to sink piece by piece as it arrives; sink returning
    // false stops the exchange with Failure::Write. Any other status keeps its
    // body in the response instead. A body cut short fails (ShortBody, or
    // Other for a broken chunked body) after sink has seen its first part.
    using Sink = std::function<bool(std::string_view piece)>;
    virtual Response receive(const Request& request, const Sink& sink) const;

    // Sets `flag` and wakes every exchange under way that checks it, which
    // ends at once with Failure::Cancelled. Any thread.
    static void cancel(std::atomic<bool>& flag);

    // A process-wide instance for code that has none injected.
    static Http& shared();
};

}  // namespace quavel
