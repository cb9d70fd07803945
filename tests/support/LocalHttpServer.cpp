/*
 * Serves one connection at a time on a single thread: it waits for a client, reads one request,
 * records it, asks the handler for a reply, writes the bytes, then closes the socket or keeps it.
 * The recorded requests are shared with the test's threads under a mutex, and a condition variable
 * announces each new one. A pipe ends the waits for clients and for request bytes when the
 * destructor runs. Because connections take turns, a slow handler holds up the clients behind it.
 */
#include "support/LocalHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace quavel::test {

// The server's TLS context with a self-signed P-256 certificate for 127.0.0.1.
struct LocalHttpServer::Tls {
    SSL_CTX* ctx = nullptr;
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    Tls() {
        key = EVP_EC_gen("P-256");
        cert = X509_new();
        if (!key || !cert) throw std::runtime_error("LocalHttpServer: cannot make a key");
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Valid from an hour ago until a day from now, so a client whose clock runs a little
        // behind still accepts the dates.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // An issuer equal to the subject makes the certificate self-signed. The signature covers
        // the names, dates and key, so all of them are set before signing.
        X509_set_issuer_name(cert, name);
        if (!X509_sign(cert, key, EVP_sha256())) throw std::runtime_error("LocalHttpServer: X509_sign failed");
        ctx = SSL_CTX_new(TLS_server_method());
        if (!ctx || SSL_CTX_use_certificate(ctx, cert) != 1 || SSL_CTX_use_PrivateKey(ctx, key) != 1)
            throw std::runtime_error("LocalHttpServer: cannot set up TLS");
    }
    ~Tls() {
        SSL_CTX_free(ctx);
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    std::string sha256() const {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        X509_digest(cert, EVP_sha256(), md, &n);
        static const char digits[] = "0123456789abcdef";
        std::string out;
        // Each byte gives two digits, the high half first: 0x3f becomes "3f".
        for (unsigned i = 0; i < n; ++i) out += {digits[md[i] >> 4], digits[md[i] & 15]};
        return out;
    }
};

namespace {

// One accepted connection, plain or TLS.
class Connection {
public:
    Connection(int fd, SSL_CTX* tls, int wakeFd) : fd_(fd), wakeFd_(wakeFd) {
        if (tls) {
            ssl_ = SSL_new(tls);
            SSL_set_fd(ssl_, fd_);
            if (SSL_accept(ssl_) != 1) failed_ = true;  // e.g. the client refused our certificate
        }
    }
    // Only the TLS state is released here; the descriptor stays with handle(), which closes it or
    // holds it.
    ~Connection() {
        if (ssl_) SSL_free(ssl_);
    }
    bool failed() const { return failed_; }
    // Reads some bytes, waiting also on the wake pipe; "" on end, error or stop.
    std::string readSome() {
        // Bytes OpenSSL has already decrypted no longer show on the socket. Polling with some
        // pending could wait the full 30 s for data that is already here.
        if (!ssl_ || SSL_pending(ssl_) == 0) {
            pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
            // A stop wins even when request bytes are ready too. A client silent for 30 s is
            // treated like one that hung up.
            if (::poll(fds, 2, 30000) <= 0 || (fds[1].revents & POLLIN)) return {};
        }
        char buf[16384];
        const long n = ssl_ ? SSL_read(ssl_, buf, sizeof buf) : ::read(fd_, buf, sizeof buf);
        return n > 0 ? std::string(buf, size_t(n)) : std::string();
    }
    void write(const std::string& bytes) {
        size_t done = 0;
        // One call may take only part of the bytes, so this goes on from where the last one ended.
        // On an error the rest is dropped without a report, as a client may hang up early.
        while (done < bytes.size()) {
            const long n = ssl_ ? SSL_write(ssl_, bytes.data() + done, int(bytes.size() - done))
                                : ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return;
            done += size_t(n);
        }
    }

private:
    int fd_;
    int wakeFd_;
    SSL* ssl_ = nullptr;
    bool failed_ = false;
};

// Returns false when the connection ends before the head or the announced body is complete;
// handle() then neither records the request nor calls the handler.
bool readRequest(Connection& conn, LocalHttpServer::Request& request) {
    std::string data;
    size_t headEnd;
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        const std::string more = conn.readSome();
        if (more.empty()) return false;
        data += more;
    }
    const std::string head = data.substr(0, headEnd);
    size_t lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    const auto sp1 = first.find(' '), sp2 = first.rfind(' ');
    request.method = first.substr(0, sp1);
    // The target lies between the first and the last space: in "GET /a HTTP/1.1" these are at 3
    // and 6, so two characters are taken from 4, "/a".
    request.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    while (lineEnd != std::string::npos) {
        const size_t start = lineEnd + 2;
        // Moved on before the colon is looked for, so skipping a line without one still makes
        // progress. It becomes npos on the last line, which ends the loop.
        lineEnd = head.find("\r\n", start);
        const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        request.headers.emplace_back(line.substr(0, colon), value);
    }
    // The reads don't stop at the blank line, so the start of the body may already be in data.
    // Only what Content-Length still lacks is read below; without that header nothing more is
    // awaited.
    request.body = data.substr(headEnd + 4);
    const std::string length = request.header("Content-Length");
    const size_t want = length.empty() ? 0 : std::stoul(length);
    while (request.body.size() < want) {
        const std::string more = conn.readSome();
        if (more.empty()) return false;
        request.body += more;
    }
    return true;
}

}  // namespace

std::string LocalHttpServer::Request::header(const std::string& name) const {
    // When a header is repeated, the first one sent is returned.
    for (const auto& [n, v] : headers)
        if (strcasecmp(n.c_str(), name.c_str()) == 0) return v;
    return {};
}

LocalHttpServer::LocalHttpServer(Handler handler, bool tls) : handler_(std::move(handler)) {
    if (tls) {
        tls_ = std::make_unique<Tls>();
        certificateSha256_ = tls_->sha256();
    }
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The port stays 0, so the system picks a free one and getsockname() reads it back into addr.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 16) != 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        ::pipe2(wakeFds_, O_CLOEXEC) != 0)
        throw std::runtime_error("LocalHttpServer: cannot listen on 127.0.0.1");
    port_ = ntohs(addr.sin_port);
    // Started last, because serve() uses the sockets, the pipe and the TLS context at once.
    thread_ = std::thread([this] { serve(); });
}

LocalHttpServer::~LocalHttpServer() {
    // The byte is never read, so the pipe stays readable: it ends a wait inside a request and then
    // the one in serve(). The descriptors, held_ included, are closed only after the join, as the
    // thread uses them until then.
    const char stop = 's';
    (void)::write(wakeFds_[1], &stop, 1);
    thread_.join();
    for (int fd : held_) ::close(fd);
    ::close(listenFd_);
    ::close(wakeFds_[0]);
    ::close(wakeFds_[1]);
}

std::string LocalHttpServer::url(const std::string& path) const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<LocalHttpServer::Request> LocalHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool LocalHttpServer::waitForRequests(size_t n) const {
    std::unique_lock lock(mutex_);
    // Counts all requests since the server started, so those that came before this call count too.
    return arrived_.wait_for(lock, std::chrono::seconds(30), [&] { return requests_.size() >= n; });
}

std::string LocalHttpServer::response(int status, const std::string& body,
                                      const std::vector<std::pair<std::string, std::string>>& headers) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\nConnection: close\r\n";
    for (const auto& [n, v] : headers) out += n + ": " + v + "\r\n";
    return out + "\r\n" + body;
}

void LocalHttpServer::serve() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        // A poll interrupted by a signal is simply tried again.
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents & POLLIN) return;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) handle(fd);
    }
}

void LocalHttpServer::handle(int fd) {
    Reply reply;
    {
        // The inner scope frees the TLS state before the socket is closed or put aside below.
        Connection conn(fd, tls_ ? tls_->ctx : nullptr, wakeFds_[0]);
        Request request;
        if (conn.failed() || !readRequest(conn, request)) {
            ::close(fd);
            return;
        }
        {
            std::lock_guard lock(mutex_);
            // Recorded before the handler runs, so a client that has its reply can already find
            // its request in requests(). The lock is released first, so the handler may call
            // requests() itself.
            requests_.push_back(request);
        }
        arrived_.notify_all();
        reply = handler_(request);
        conn.write(reply.bytes);
    }
    if (reply.hold) {
        held_.push_back(fd);
    } else {
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
    }
}

}  // namespace quavel::test
