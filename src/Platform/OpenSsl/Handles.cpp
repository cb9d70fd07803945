/*
 * Turns OpenSSL's C results into owned values or a thrown CryptoError; the DER helpers send their
 * failures through fail().
 */
#include "Platform/OpenSsl/Handles.h"

#include <openssl/err.h>

namespace quavel::OpenSsl {

void fail(const char* call) {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    throw CryptoError(call, code);
}

std::string takeDer(unsigned char* out, int n, const char* call) {
    if (n <= 0) fail(call);
    std::string bytes(reinterpret_cast<char*>(out), size_t(n));
    OPENSSL_free(out);
    return bytes;
}

Cert certificate(const std::string& der) {
    // d2i_X509 advances the pointer it is given past what it parsed, so it gets a local one and
    // der stays untouched.
    const auto* at = reinterpret_cast<const unsigned char*>(der.data());
    Cert cert(d2i_X509(nullptr, &at, long(der.size())));
    if (!cert) fail("d2i_X509");
    return cert;
}

Key privateKey(const std::string& der) {
    const auto* at = reinterpret_cast<const unsigned char*>(der.data());
    Key key(d2i_AutoPrivateKey(nullptr, &at, long(der.size())));
    if (!key) fail("d2i_AutoPrivateKey");
    return key;
}

}  // namespace quavel::OpenSsl
