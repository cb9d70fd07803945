/*
 * Runs the server side of TLS over sockets the caller polls. The context is set up once and hands
 * out sessions. A session's handshake, read and write each make one OpenSSL call and pass an
 * unsuccessful result to waitAfter, which answers what to poll for or that the session ended.
 * After Read or Write the caller repeats the same call once the socket is ready.
 */
#include "Platform/OpenSsl/TlsServer.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <climits>

#include "Platform/OpenSsl/Handles.h"

namespace quavel {

using OpenSsl::fail;

void TlsContext::Free::operator()(ssl_ctx_st* ctx) const { SSL_CTX_free(ctx); }

TlsContext::TlsContext(const std::string& certificateDer, const std::string& keyDer)
    : ctx_(SSL_CTX_new(TLS_server_method())) {
    if (!ctx_) fail("SSL_CTX_new");
    // The context takes its own references to both, so these owners may free theirs when the
    // constructor ends.
    const OpenSsl::Cert cert = OpenSsl::certificate(certificateDer);
    const OpenSsl::Key key = OpenSsl::privateKey(keyDer);
    if (SSL_CTX_set_min_proto_version(ctx_.get(), TLS1_2_VERSION) != 1) fail("SSL_CTX_set_min_proto_version");
    if (SSL_CTX_use_certificate(ctx_.get(), cert.get()) != 1) fail("SSL_CTX_use_certificate");
    if (SSL_CTX_use_PrivateKey(ctx_.get(), key.get()) != 1) fail("SSL_CTX_use_PrivateKey");
    if (SSL_CTX_check_private_key(ctx_.get()) != 1) fail("SSL_CTX_check_private_key");
    SSL_CTX_set_mode(ctx_.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_set_options(ctx_.get(), SSL_OP_NO_RENEGOTIATION);
}

TlsContext::~TlsContext() = default;
TlsContext::TlsContext(TlsContext&&) noexcept = default;
TlsContext& TlsContext::operator=(TlsContext&&) noexcept = default;

TlsSession TlsContext::accept(int fd) const {
    TlsSession session(SSL_new(ctx_.get()));
    if (!session.ssl_) fail("SSL_new");
    if (SSL_set_fd(session.ssl_.get(), fd) != 1) fail("SSL_set_fd");
    return session;
}

void TlsSession::Free::operator()(ssl_st* ssl) const { SSL_free(ssl); }

TlsSession::~TlsSession() = default;
TlsSession::TlsSession(TlsSession&&) noexcept = default;
TlsSession& TlsSession::operator=(TlsSession&&) noexcept = default;

// SSL_get_error reads this thread's error queue, so a failure must leave it
// empty: a stale entry would make the next session's "want read" look like
// a failure and end a healthy connection.
TlsSession::Wait TlsSession::waitAfter(int rc, const char* call) {
    const int error = SSL_get_error(ssl_.get(), rc);
    if (error == SSL_ERROR_WANT_READ) return Wait::Read;
    if (error == SSL_ERROR_WANT_WRITE) return Wait::Write;
    // A close notice from the peer (ZERO_RETURN) ends the session without a failure, and a later
    // error does not overwrite the first one.
    if (error != SSL_ERROR_ZERO_RETURN && failure_.empty()) {
        const unsigned long code = ERR_peek_error();
        failure_ = CryptoError(call, code).what();
    }
    ERR_clear_error();
    return Wait::Ended;
}

TlsSession::Wait TlsSession::handshake() {
    const int rc = SSL_accept(ssl_.get());
    return rc == 1 ? Wait::None : waitAfter(rc, "SSL_accept");
}

TlsSession::Progress TlsSession::read(char* into, size_t size) {
    // OpenSSL takes an int length: a 3 GB request is cut to INT_MAX, 2147483647 bytes, and the
    // caller asks again for the rest.
    const int n = SSL_read(ssl_.get(), into, int(std::min<size_t>(size, INT_MAX)));
    if (n > 0) return {size_t(n), Wait::None};
    return {0, waitAfter(n, "SSL_read")};
}

TlsSession::Progress TlsSession::write(const char* from, size_t size) {
    // After a Wait the retry must offer the same bytes, though they may have moved to another
    // address.
    const int n = SSL_write(ssl_.get(), from, int(std::min<size_t>(size, INT_MAX)));
    if (n > 0) return {size_t(n), Wait::None};
    return {0, waitAfter(n, "SSL_write")};
}

void TlsSession::shutdown() {
    // A result of 0 means our notice went out and the peer's has not come, which is enough here. A
    // negative one may leave entries in the thread's error queue.
    if (SSL_shutdown(ssl_.get()) < 0) ERR_clear_error();
}

}  // namespace quavel
