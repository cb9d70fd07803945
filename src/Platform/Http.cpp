/*
 * Runs HTTP and HTTPS exchanges through libcurl and blocks the calling thread until each ends.
 * perform, download and receive all go through exchange, which checks the request, lets configure
 * set the options and callbacks, runs the transfer and turns its outcome into a Response. The
 * callbacks note in one Exchange why they stopped a transfer, and classify reads that before
 * libcurl's own code. A request with a cancel flag runs in performCancellable, registered under
 * the flag's address so that Http::cancel can wake it from another thread.
 */
#include "Platform/Http.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <strings.h>

#include "Platform/AtomicFile.h"
#include "Platform/Crypto.h"
#include "Platform/Curl.h"
#include "Version.h"

namespace quavel {
namespace {

// State one exchange shares with libcurl's callbacks (all on the calling thread).
struct Exchange {
    const Http::Request& request;
    Http::Response& response;
    CURL* curl = nullptr;
    const Http::Sink* sink = nullptr;  // download(), receive(): where a 2xx body goes
    size_t received = 0;
    bool tooLarge = false;
    bool pinRejected = false;
    bool writeFailed = false;
};

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// No exception may cross back into libcurl: every callback catches all.
size_t onBody(char* data, size_t size, size_t count, void* user) noexcept try {
    auto& x = *static_cast<Exchange*>(user);
    const size_t length = size * count;
    // Compares with the room left, so no sum can overflow: with maxBody 100 and 90 received, a
    // piece of 20 exceeds the 10 left. Returning less than length makes libcurl end the transfer,
    // and the flag tells classify why.
    if (length > x.request.maxBody - std::min(x.received, x.request.maxBody)) {
        x.tooLarge = true;
        return 0;
    }
    x.received += length;
    long status = 0;
    curl_easy_getinfo(x.curl, CURLINFO_RESPONSE_CODE, &status);
    // The status is asked for with each piece, so the body of an error answer lands in
    // response.body, never in the sink.
    if (x.sink && status >= 200 && status < 300) {
        if (!(*x.sink)(std::string_view(data, length))) {
            x.writeFailed = true;
            return 0;
        }
    } else {
        x.response.body.append(data, length);
    }
    return length;
} catch (...) {
    // A throwing sink ends up here with writeFailed unset, so classify reports Other, not Write.
    return 0;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) noexcept try {
    auto& x = *static_cast<Exchange*>(user);
    const size_t length = size * count;
    const std::string_view line = trim(std::string_view(data, length));
    if (startsWithNoCase(line, "HTTP/")) {
        x.response.headers.clear();  // a new response (after a redirect or 100 Continue)
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
        // Repeated names are all kept, in the order received. The blank line that ends the headers
        // is empty after trim and adds nothing.
        x.response.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                        std::string(trim(line.substr(colon + 1))));
    }
    return length;
} catch (...) {
    return 0;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
    const auto& x = *static_cast<Exchange*>(user);
    return x.request.cancel && x.request.cancel->load() ? 1 : 0;
}

// Decides the server certificate by the pin alone: the leaf's DER SHA-256.
int verifyLeaf(X509_STORE_CTX* store, void* user) noexcept {
    auto& x = *static_cast<Exchange*>(user);
    bool accepted = false;
    // The store keeps ownership of leaf. i2d_X509 allocates der, which OPENSSL_free releases
    // below; when encoding fails, length is not positive and the leaf is rejected.
    if (X509* leaf = X509_STORE_CTX_get0_cert(store)) {
        unsigned char* der = nullptr;
        const int length = i2d_X509(leaf, &der);
        if (length > 0) {
            try {
                accepted = x.request.pin(Crypto::sha256Hex(std::string_view(reinterpret_cast<char*>(der), size_t(length))));
            } catch (...) {
                accepted = false;
            }
        }
        OPENSSL_free(der);
    }
    if (!accepted) {
        x.pinRejected = true;
        X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
    }
    return accepted ? 1 : 0;
}

// libcurl calls this after its own TLS set-up and before the handshake.
CURLcode onSslContext(CURL*, void* sslContext, void* user) noexcept {
    auto* ctx = static_cast<SSL_CTX*>(sslContext);
    // With CURLOPT_SSL_VERIFYPEER off, libcurl sets SSL_VERIFY_NONE, under which the handshake
    // goes on whatever the callback says. SSL_VERIFY_PEER makes a rejected leaf end it.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(ctx, verifyLeaf, user);
    return CURLE_OK;
}

Http::Failure classify(CURLcode rc, const Exchange& x) {
    using F = Http::Failure;
    // The flags come first, since onBody's stops all reach this point as the same write error.
    // CURLE_FILESIZE_EXCEEDED is libcurl's own refusal of a body over the cap set in configure.
    if (x.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) return F::TooLarge;
    if (x.pinRejected) return F::PinRejected;
    if (x.writeFailed) return F::Write;
    switch (rc) {
    case CURLE_ABORTED_BY_CALLBACK: return F::Cancelled;
    case CURLE_OPERATION_TIMEDOUT: return F::Timeout;
    case CURLE_PARTIAL_FILE: return F::ShortBody;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return F::Connect;
    case CURLE_URL_MALFORMAT: return F::InvalidRequest;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR: return F::Tls;
    default: return F::Other;
    }
}

// libcurl keeps only pointers to the request body, the header list and x, so these must outlive
// the transfer; text options such as the URL and the agent are copied.
void configure(CurlEasy& curl, const Http::Request& request, Exchange& x, CurlHeaderList& headers) {
    curl.set(CURLOPT_URL, request.url.c_str(), "CURLOPT_URL");
    curl.set(CURLOPT_PROTOCOLS_STR, "http,https", "CURLOPT_PROTOCOLS_STR");
    // A pinned exchange must not be redirected to where the pin cannot apply.
    curl.set(CURLOPT_REDIR_PROTOCOLS_STR, request.pin ? "https" : "http,https", "CURLOPT_REDIR_PROTOCOLS_STR");
    curl.set(CURLOPT_NOSIGNAL, 1L, "CURLOPT_NOSIGNAL");
    curl.set(CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L, "CURLOPT_FOLLOWLOCATION");
    curl.set(CURLOPT_MAXREDIRS, 5L, "CURLOPT_MAXREDIRS");
    if (!request.useProxy) curl.set(CURLOPT_NOPROXY, "*", "CURLOPT_NOPROXY");
    if (request.timeout > 0) {
        // Rounded up because a CURLOPT_TIMEOUT_MS of 0 would mean no limit: 0.0002 s becomes 0.2
        // and then 1 ms. The cap of 1.0e9 keeps huge or infinite values within long.
        const long ms = long(std::min(std::ceil(request.timeout * 1000.0), 1.0e9));
        curl.set(CURLOPT_TIMEOUT_MS, ms, "CURLOPT_TIMEOUT_MS");
        curl.set(CURLOPT_CONNECTTIMEOUT_MS, ms, "CURLOPT_CONNECTTIMEOUT_MS");
    }
    if (request.stallTimeout > 0) {
        // Less than 1 byte per second over the whole period counts as a stall and ends in
        // CURLE_OPERATION_TIMEDOUT. The period is in whole seconds, so 2.5 becomes 3; the connect
        // limit below, set only without an overall timeout, is 2500 ms.
        curl.set(CURLOPT_LOW_SPEED_LIMIT, 1L, "CURLOPT_LOW_SPEED_LIMIT");
        curl.set(CURLOPT_LOW_SPEED_TIME, long(std::clamp(std::ceil(request.stallTimeout), 1.0, 1.0e6)),
                 "CURLOPT_LOW_SPEED_TIME");
        if (!(request.timeout > 0)) {
            const long ms = long(std::min(std::ceil(request.stallTimeout * 1000.0), 1.0e9));
            curl.set(CURLOPT_CONNECTTIMEOUT_MS, ms, "CURLOPT_CONNECTTIMEOUT_MS");
        }
    }
    // maxBody may exceed what the signed curl_off_t holds. A cap of 0 switches libcurl's check
    // off; onBody still refuses the first byte then.
    const curl_off_t cap = curl_off_t(std::min<size_t>(request.maxBody, size_t(INT64_MAX)));
    curl.set(CURLOPT_MAXFILESIZE_LARGE, cap, "CURLOPT_MAXFILESIZE_LARGE");
    curl.set(CURLOPT_ACCEPT_ENCODING, "", "CURLOPT_ACCEPT_ENCODING");
    const std::string agent = std::string("Quavel/") + kVersion;
    curl.set(CURLOPT_USERAGENT, agent.c_str(), "CURLOPT_USERAGENT");

    // Expect: 100-continue only adds a round trip with the servers we talk to.
    headers.append("Expect:");
    for (const auto& [name, value] : request.headers) headers.append(name + ": " + value);
    curl.set(CURLOPT_HTTPHEADER, headers.get(), "CURLOPT_HTTPHEADER");

    const std::string& method = request.method;
    if (method == "HEAD") {
        curl.set(CURLOPT_NOBODY, 1L, "CURLOPT_NOBODY");
    } else if (!request.body.empty() || method == "POST" || method == "PUT" || method == "PATCH") {
        // The size is given, so the body may hold zero bytes. CURLOPT_POSTFIELDS alone turns the
        // request into a POST; the custom name then restores PUT, PATCH or, say, a DELETE with a
        // body.
        curl.set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()), "CURLOPT_POSTFIELDSIZE_LARGE");
        curl.set(CURLOPT_POSTFIELDS, request.body.data(), "CURLOPT_POSTFIELDS");
        if (method != "POST") curl.set(CURLOPT_CUSTOMREQUEST, method.c_str(), "CURLOPT_CUSTOMREQUEST");
    } else if (method != "GET") {
        curl.set(CURLOPT_CUSTOMREQUEST, method.c_str(), "CURLOPT_CUSTOMREQUEST");
    }

    curl.set(CURLOPT_WRITEFUNCTION, onBody, "CURLOPT_WRITEFUNCTION");
    curl.set(CURLOPT_WRITEDATA, &x, "CURLOPT_WRITEDATA");
    curl.set(CURLOPT_HEADERFUNCTION, onHeader, "CURLOPT_HEADERFUNCTION");
    curl.set(CURLOPT_HEADERDATA, &x, "CURLOPT_HEADERDATA");
    curl.set(CURLOPT_XFERINFOFUNCTION, onProgress, "CURLOPT_XFERINFOFUNCTION");
    curl.set(CURLOPT_XFERINFODATA, &x, "CURLOPT_XFERINFODATA");
    curl.set(CURLOPT_NOPROGRESS, 0L, "CURLOPT_NOPROGRESS");

    if (request.pin) {
        // The pin replaces CA and host checks; it is applied in the handshake,
        // before the request (and any credential in it) is sent.
        curl.set(CURLOPT_SSL_VERIFYPEER, 0L, "CURLOPT_SSL_VERIFYPEER");
        curl.set(CURLOPT_SSL_VERIFYHOST, 0L, "CURLOPT_SSL_VERIFYHOST");
        // A resumed session would skip the certificate, and with it the pin.
        curl.set(CURLOPT_SSL_SESSIONID_CACHE, 0L, "CURLOPT_SSL_SESSIONID_CACHE");
        curl.set(CURLOPT_SSL_CTX_FUNCTION, onSslContext, "CURLOPT_SSL_CTX_FUNCTION");
        curl.set(CURLOPT_SSL_CTX_DATA, &x, "CURLOPT_SSL_CTX_DATA");
    }
}

// The exchanges under way that a cancel can wake, by the flag they check.
struct Wakeable {
    std::mutex mutex;
    // Several exchanges may share one flag, hence the multimap. An entry's handle stays valid
    // while the entry is there: in performCancellable, leave is declared after multi and so erases
    // the entry before multi goes, exceptions included.
    std::multimap<const std::atomic<bool>*, CURLM*> underWay;  // guarded by mutex
};

Wakeable& wakeable() {
    static auto* exchanges = new Wakeable;  // never destroyed: exchanges may end after exit begins
    return *exchanges;
}

// curl_easy_perform, in a loop of its own whose wait cancel() wakes.
CURLcode performCancellable(CURL* easy, const std::atomic<bool>& cancel) {
    CurlMulti multi(easy);
    Wakeable& all = wakeable();
    std::multimap<const std::atomic<bool>*, CURLM*>::iterator entry;
    {
        std::lock_guard lock(all.mutex);
        // Registered before the flag is first read, so no cancel falls between: either the loop
        // sees the flag, or cancel finds the entry, and a wake sent before curl_multi_poll makes
        // that poll return at once.
        entry = all.underWay.emplace(&cancel, multi.get());
    }
    struct Leave {
        Wakeable& all;
        std::multimap<const std::atomic<bool>*, CURLM*>::iterator entry;
        ~Leave() {
            std::lock_guard lock(all.mutex);
            all.underWay.erase(entry);
        }
    } leave{all, entry};
    for (;;) {
        // Looked at after each wake: a cancel sets the flag before it wakes.
        if (cancel.load()) return CURLE_ABORTED_BY_CALLBACK;
        int running = 0;
        if (const CURLMcode rc = curl_multi_perform(multi.get(), &running); rc != CURLM_OK)
            throw CurlError("curl_multi_perform", CURLE_FAILED_INIT, curl_multi_strerror(rc));
        if (!running) break;
        // Waits for socket activity, a wake or 1000 ms, so a flag set without Http::cancel is
        // still noticed within about a second.
        if (const CURLMcode rc = curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr); rc != CURLM_OK)
            throw CurlError("curl_multi_poll", CURLE_FAILED_INIT, curl_multi_strerror(rc));
    }
    int left = 0;
    // curl_multi_perform reports only on the multi handle; the transfer's own result comes in its
    // DONE message.
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &left))
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) return message->data.result;
    return CURLE_FAILED_INIT;
}

Http::Response exchange(const Http::Request& request, const Http::Sink* sink) {
    Http::Response response;
    auto refuse = [&](Http::Failure failure, std::string why) {
        response.failure = failure;
        response.error = std::move(why);
        return response;
    };
    const bool https = startsWithNoCase(request.url, "https://");
    if (!https && !startsWithNoCase(request.url, "http://"))
        return refuse(Http::Failure::InvalidRequest, "Http: only http and https URLs are accepted");
    // The pin is checked in the TLS handshake, which a plain http exchange does not have.
    if (request.pin && !https)
        return refuse(Http::Failure::InvalidRequest, "Http: a pinned request needs an https URL");
    if (request.cancel && request.cancel->load()) return refuse(Http::Failure::Cancelled, "Http: cancelled");

    try {
        CurlEasy curl;
        Exchange x{request, response, curl.get(), sink};
        CurlHeaderList headers;
        configure(curl, request, x, headers);
        char detail[CURL_ERROR_SIZE] = {};
        curl.set(CURLOPT_ERRORBUFFER, detail, "CURLOPT_ERRORBUFFER");
        const CURLcode rc =
            request.cancel ? performCancellable(curl.get(), *request.cancel) : curl_easy_perform(curl.get());
        // Read whatever rc says, so a failed exchange still reports the status it got; it is 0
        // when no answer came.
        curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &response.status);
        char* local = nullptr;
        if (curl_easy_getinfo(curl.get(), CURLINFO_LOCAL_IP, &local) == CURLE_OK && local) response.localAddress = local;
        if (rc == CURLE_OK && !x.tooLarge && !x.writeFailed) return response;
        response.failure = classify(rc, x);
        if (x.tooLarge)
            response.error = "Http: body larger than " + std::to_string(request.maxBody) + " bytes";
        else if (x.writeFailed)
            response.error = "Http: the body could not be stored";
        else
            response.error = curlErrorText("curl_easy_perform", rc, detail);
        response.body.clear();  // never hand on a part of a body as if it were whole
    } catch (const CurlError& e) {
        response.failure = Http::Failure::Other;
        response.error = e.what();
    }
    return response;
}

}  // namespace

// Gives the first header of that name, case ignored. Lengths are compared first, because
// strncasecmp alone would accept a longer name that starts the same.
std::optional<std::string> Http::Response::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (n.size() == name.size() && strncasecmp(n.data(), name.data(), n.size()) == 0) return v;
    return std::nullopt;
}

Http::Response Http::perform(const Request& request) const { return exchange(request, nullptr); }

Http::Response Http::download(const Request& request, const std::string& path) const {
    AtomicFile::Writer file(path);
    if (!file.ok()) {
        Response response;
        response.failure = Failure::Write;
        response.error = file.error();
        return response;
    }
    const Sink sink = [&file](std::string_view piece) { return file.append(piece); };
    Response response = exchange(request, &sink);
    if (response.failure == Failure::Write && !file.ok()) response.error = file.error();
    // Only a response that is ok() is committed, readable and writable by the owner alone. An
    // error answer's body is in response.body, as the sink takes 2xx bodies only.
    if (response.ok() && !file.commit(0600)) {
        response.failure = Failure::Write;
        response.error = file.error();
    }
    return response;
}

// The sink may have taken pieces before the exchange fails, so the caller must check the returned
// failure before using them.
Http::Response Http::receive(const Request& request, const Sink& sink) const {
    return exchange(request, &sink);
}

void Http::cancel(std::atomic<bool>& flag) {
    // Set before the wake, so the woken loop finds it. It is not cleared here: later requests with
    // the same flag are refused until the caller resets it.
    flag.store(true);
    Wakeable& all = wakeable();
    std::lock_guard lock(all.mutex);
    // flag must be the very object the request points to, as entries are found by address. Holding
    // the mutex keeps each exchange from closing its handle while it is woken.
    const auto [first, last] = all.underWay.equal_range(&flag);
    for (auto it = first; it != last; ++it) curl_multi_wakeup(it->second);
}

Http& Http::shared() {
    static Http http;
    return http;
}

}  // namespace quavel
