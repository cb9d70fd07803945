#include "Platform/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

namespace quavel {
namespace {

std::string describe(const std::string& call, unsigned long code) {
    char text[256] = "no OpenSSL error queued";
    if (code) ERR_error_string_n(code, text, sizeof text);
    return call + ": " + text + " (" + std::to_string(code) + ")";
}

[[noreturn]] void fail(const char* call) { throw CryptoError(call, ERR_get_error()); }

// OpenSSL frees its state at exit by default, while threads that are still
// running (a server's loop making a pairing code, a TLS connection) may be
// inside it: that crashes the exit. The process's end frees the memory anyway.
// This runs before anything else in the program reaches OpenSSL.
bool keepStateAtExit() { return OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1; }
const bool kStateKeptAtExit = keepStateAtExit();

// Every use asks again (a cheap check once done): an initialisation that
// failed, or OpenSSL's state already freed, is named rather than met later.
void requireInitialised() {
    if (!kStateKeptAtExit || !keepStateAtExit()) fail("OPENSSL_init_crypto");
}

}  // namespace

CryptoError::CryptoError(const std::string& call, unsigned long code)
    : CallError(call, (long long)code, describe(call, code)) {}

namespace Crypto {

std::string randomBytes(size_t n) {
    requireInitialised();
    std::string out(n, '\0');
    for (size_t done = 0; done < n;) {
        const int chunk = int(std::min<size_t>(n - done, INT_MAX));
        if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data() + done), chunk) != 1) fail("RAND_bytes");
        done += size_t(chunk);
    }
    return out;
}

std::string randomHex(size_t nBytes) { return hex(randomBytes(nBytes)); }

bool equalConstantTime(std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0);
}

bool verifyEd25519(std::string_view publicKey, std::string_view message, std::string_view signature) {
    if (publicKey.size() != 32 || signature.size() != 64) return false;
    requireInitialised();
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(publicKey.data()), publicKey.size()),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx) fail("EVP_MD_CTX_new");
    const bool valid = key && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
                       EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                                        signature.size(), reinterpret_cast<const unsigned char*>(message.data()),
                                        message.size()) == 1;
    // A bad key or signature is an answer: its queued errors must not reach
    // the next call on this thread.
    if (!valid) ERR_clear_error();
    return valid;
}

std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string sha256(std::string_view data) {
    Sha256 hash;
    hash.update(data);
    return hash.finish();
}

std::string sha256Hex(std::string_view data) { return hex(sha256(data)); }

void Sha256::Free::operator()(evp_md_ctx_st* ctx) const { EVP_MD_CTX_free(ctx); }

Sha256::Sha256() {
    requireInitialised();
    ctx_.reset(EVP_MD_CTX_new());
    if (!ctx_) fail("EVP_MD_CTX_new");
    if (EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) != 1) fail("EVP_DigestInit_ex");
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::string_view data) {
    if (EVP_DigestUpdate(ctx_.get(), data.data(), data.size()) != 1) fail("EVP_DigestUpdate");
}

std::string Sha256::finish() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx_.get(), digest, &length) != 1) fail("EVP_DigestFinal_ex");
    if (EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) != 1) fail("EVP_DigestInit_ex");
    return std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace Crypto
}  // namespace quavel
