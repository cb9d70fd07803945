#pragma once
// TLS server sessions over OpenSSL's libssl on non-blocking sockets.
// TlsContext owns one SSL_CTX (the certificate and the protocol settings),
// TlsSession one SSL (one peer). A session is used on one thread at a time.
// Setting up throws CryptoError; a session's failures end the session, and
// the reason is kept for whoever wants to say why.

#include <memory>
#include <string>

#include "Platform/Crypto.h"

struct ssl_ctx_st;
struct ssl_st;

namespace quavel {

class TlsSession;

class TlsContext {
public:
    // A server context presenting the certificate and key (DER), TLS 1.2 at
    // least, without renegotiation, writes that may return part of the
    // data and move their buffer between retries.
    TlsContext(const std::string& certificateDer, const std::string& keyDer);
    ~TlsContext();
    TlsContext(TlsContext&&) noexcept;
    TlsContext& operator=(TlsContext&&) noexcept;
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    // A session for an accepted socket it does not own.
    TlsSession accept(int fd) const;

private:
    struct Free {
        void operator()(ssl_ctx_st* ctx) const;
    };
    std::unique_ptr<ssl_ctx_st, Free> ctx_;
};

class TlsSession {
public:
    // What a call is waiting for before it can go on.
    enum class Wait { None, Read, Write, Ended };
    struct Progress {
        size_t bytes = 0;          // moved by this call
        Wait wait = Wait::None;    // None with bytes > 0 or after a finished handshake
    };

    ~TlsSession();
    TlsSession(TlsSession&&) noexcept;
    TlsSession& operator=(TlsSession&&) noexcept;
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    // Advances the handshake: Wait::None once it is done.
    Wait handshake();
    // Up to size decrypted bytes; Ended when the peer closed or the session failed.
    Progress read(char* into, size_t size);
    // Encrypts up to size bytes; Ended when the session failed.
    Progress write(const char* from, size_t size);
    // Sends the close notice, best effort.
    void shutdown();
    // Why the session ended, when a call failed ("SSL_accept: …"); empty otherwise.
    const std::string& failure() const { return failure_; }

private:
    friend class TlsContext;
    struct Free {
        void operator()(ssl_st* ssl) const;
    };
    explicit TlsSession(ssl_st* ssl) : ssl_(ssl) {}
    Wait waitAfter(int rc, const char* call);

    std::unique_ptr<ssl_st, Free> ssl_;
    std::string failure_;
};

}  // namespace quavel
