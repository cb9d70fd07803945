#pragma once
// Secure random bytes and SHA-256 over OpenSSL's libcrypto. Thread-safe.
// Failures throw CryptoError, which names the OpenSSL call and its error code;
// every function that reaches OpenSSL throws it when OpenSSL is not initialised
// ("OPENSSL_init_crypto").

#include <memory>
#include <string>
#include <string_view>

#include "Platform/CallError.h"

struct evp_md_ctx_st;

namespace quavel {

// code() is OpenSSL's packed error code (ERR_get_error).
class CryptoError : public CallError {
public:
    CryptoError(const std::string& call, unsigned long code);
};

namespace Crypto {

// n bytes from RAND_bytes (for tokens, identifiers and codes).
std::string randomBytes(size_t n);
// nBytes random bytes as 2·nBytes lower-case hex digits.
std::string randomHex(size_t nBytes);
// The 32-byte digest.
std::string sha256(std::string_view data);
// The digest as 64 lower-case hex digits.
std::string sha256Hex(std::string_view data);
// Lower-case hex of any bytes.
std::string hex(std::string_view bytes);
// a == b in a time that does not depend on where they differ (CRYPTO_memcmp);
// only the lengths show. For comparing secrets.
bool equalConstantTime(std::string_view a, std::string_view b);
// True when signature (64 raw bytes) is the Ed25519 signature of publicKey
// (32 raw bytes) over message; false for any other sizes or a bad key.
bool verifyEd25519(std::string_view publicKey, std::string_view message, std::string_view signature);

// SHA-256 over data given in pieces (large files, downloads). Owns one EVP_MD_CTX.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::string_view data);
    // The 32-byte digest; the object is then ready for new data.
    std::string finish();

private:
    struct Free {
        void operator()(evp_md_ctx_st* ctx) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> ctx_;
};

}  // namespace Crypto
}  // namespace quavel
