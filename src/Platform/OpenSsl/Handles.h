#pragma once
// Owners of OpenSSL handles, for the wrappers in this folder only: each frees
// its handle with the library's own function.

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "Platform/Crypto.h"

namespace quavel::OpenSsl {

template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Bignum = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;

// Throws the CryptoError for `call` with the first error OpenSSL queued,
// and empties the queue so the next call on this thread starts clean.
[[noreturn]] void fail(const char* call);

// The n bytes an i2d_* call wrote to out, which is freed; n <= 0 is that call's failure.
std::string takeDer(unsigned char* out, int n, const char* call);

// The certificate and key of DER bytes.
Cert certificate(const std::string& der);
Key privateKey(const std::string& der);

}  // namespace quavel::OpenSsl
