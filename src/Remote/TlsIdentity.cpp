#include "Remote/TlsIdentity.h"

#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

#include "Platform/AtomicFile.h"
#include "Platform/Crypto.h"

namespace quavel {
namespace {

template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using P12 = std::unique_ptr<PKCS12, Deleter<PKCS12, PKCS12_free>>;

std::string der(X509* cert) {
    unsigned char* out = nullptr;
    const int n = i2d_X509(cert, &out);
    if (n <= 0) return {};
    std::string bytes(reinterpret_cast<char*>(out), size_t(n));
    OPENSSL_free(out);
    return bytes;
}

std::string der(EVP_PKEY* key) {
    unsigned char* out = nullptr;
    const int n = i2d_PrivateKey(key, &out);
    if (n <= 0) return {};
    std::string bytes(reinterpret_cast<char*>(out), size_t(n));
    OPENSSL_free(out);
    return bytes;
}

std::optional<TlsIdentity> open(const std::string& bytes, const std::string& passphrase) {
    const unsigned char* at = reinterpret_cast<const unsigned char*>(bytes.data());
    P12 p12(d2i_PKCS12(nullptr, &at, long(bytes.size())));
    if (!p12) return std::nullopt;
    EVP_PKEY* rawKey = nullptr;
    X509* rawCert = nullptr;
    if (PKCS12_parse(p12.get(), passphrase.c_str(), &rawKey, &rawCert, nullptr) != 1) return std::nullopt;
    Key key(rawKey);
    Cert cert(rawCert);
    if (!key || !cert || X509_check_private_key(cert.get(), key.get()) != 1) return std::nullopt;
    TlsIdentity identity{der(cert.get()), der(key.get()), {}};
    if (identity.certificateDer.empty() || identity.keyDer.empty()) return std::nullopt;
    identity.fingerprint = Crypto::sha256Hex(identity.certificateDer);
    return identity;
}

}  // namespace

bool TlsIdentity::make(const std::string& path, const std::string& passphrase) {
    Key key(EVP_RSA_gen(2048));
    Cert cert(X509_new());
    if (!key || !cert) return false;
    X509_set_version(cert.get(), 2);
    // A random serial, so two identities of one machine are never confused.
    const std::string serial = Crypto::randomBytes(16);
    BIGNUM* number = BN_bin2bn(reinterpret_cast<const unsigned char*>(serial.data()), 15, nullptr);
    if (!number) return false;
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
    BN_free(number);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3650L * 24 * 3600);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Quavel"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    if (X509_set_pubkey(cert.get(), key.get()) != 1 || X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0)
        return false;
    // Modern encryption of the archive (AES-256 with PBKDF2), OpenSSL 3's default.
    P12 p12(PKCS12_create(passphrase.c_str(), "Quavel", key.get(), cert.get(), nullptr, 0, 0,
                            PKCS12_DEFAULT_ITER, PKCS12_DEFAULT_ITER, 0));
    if (!p12) return false;
    unsigned char* out = nullptr;
    const int n = i2d_PKCS12(p12.get(), &out);
    if (n <= 0) return false;
    const std::string bytes(reinterpret_cast<char*>(out), size_t(n));
    OPENSSL_free(out);
    return AtomicFile::write(path, bytes, 0600);
}

std::optional<TlsIdentity> TlsIdentity::load(const std::string& path, const std::string& passphrase) {
    if (std::optional<std::string> bytes = AtomicFile::read(path)) {
        if (auto identity = open(*bytes, passphrase)) return identity;
        AtomicFile::moveAside(path);  // damaged, or under another passphrase: kept for a person to look at
    }
    if (!make(path, passphrase)) return std::nullopt;
    const std::optional<std::string> made = AtomicFile::read(path);
    return made ? open(*made, passphrase) : std::nullopt;
}

}  // namespace quavel
