#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for testing clients, on its own thread.
// Each connection carries one request; the handler's reply is sent as raw
// bytes (so a test can send a broken response on purpose), then the
// connection is closed, or held open without an answer until the server stops.
// With tls, it serves HTTPS with a fresh self-signed certificate.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quavel::test {

class LocalHttpServer {
public:
    struct Request {
        std::string method, target;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        std::string header(const std::string& name) const;  // case-insensitive, "" when absent
    };
    struct Reply {
        std::string bytes;  // sent as they stand
        bool hold = false;  // after sending, keep the connection open until the server stops
    };
    using Handler = std::function<Reply(const Request&)>;

    explicit LocalHttpServer(Handler handler, bool tls = false);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port><path>" (https with tls).
    std::string url(const std::string& path = "/") const;
    // SHA-256 of the certificate's DER form, lower-case hex (tls only).
    const std::string& certificateSha256() const { return certificateSha256_; }

    std::vector<Request> requests() const;
    // Waits until n requests have arrived (false after 30 s: the test failed).
    bool waitForRequests(size_t n) const;

    // A well-formed response with Content-Length.
    static std::string response(int status, const std::string& body,
                                const std::vector<std::pair<std::string, std::string>>& headers = {});

private:
    struct Tls;
    void serve();
    void handle(int fd);

    Handler handler_;
    std::unique_ptr<Tls> tls_;
    std::string certificateSha256_;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    int port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<Request> requests_;  // guarded by mutex_
    std::vector<int> held_;          // used on the server thread only
    std::thread thread_;
};

}  // namespace quavel::test
