/*
 * Makes a self-signed RSA identity, packs one into a PKCS#12 archive and opens such an archive
 * again. Between these functions an identity travels as a KeyPair of two DER strings, so no
 * OpenSSL handle reaches the caller. Making and packing report errors through OpenSsl::fail, and
 * the steps after each check rely on it not returning; opening answers nullopt instead.
 */
#include "Platform/OpenSsl/Certificate.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>

#include "Platform/OpenSsl/Handles.h"

namespace quavel::Certificate {
namespace {

using OpenSsl::fail;
using P12 = std::unique_ptr<PKCS12, OpenSsl::Deleter<PKCS12, PKCS12_free>>;

// With out null, OpenSSL allocates the buffer itself and points out at it; takeDer gets both
// buffer and length, failed calls included.
std::string der(const X509* cert) {
    unsigned char* out = nullptr;
    const int n = i2d_X509(cert, &out);
    return OpenSsl::takeDer(out, n, "i2d_X509");
}

std::string der(const EVP_PKEY* key) {
    unsigned char* out = nullptr;
    const int n = i2d_PrivateKey(key, &out);
    return OpenSsl::takeDer(out, n, "i2d_PrivateKey");
}

}  // namespace

// Signing comes last because the signature covers the serial, dates, names and public key set
// before it.
KeyPair makeSelfSigned(const std::string& commonName, int bits, int days) {
    OpenSsl::Key key(EVP_RSA_gen(unsigned(bits)));
    if (!key) fail("EVP_RSA_gen");
    OpenSsl::Cert cert(X509_new());
    if (!cert) fail("X509_new");
    if (X509_set_version(cert.get(), X509_VERSION_3) != 1) fail("X509_set_version");
    // A random serial of 15 bytes (positive, under the 20-octet limit), so two
    // identities of one machine are never confused.
    const std::string serial = Crypto::randomBytes(15);
    // The bytes are read as an unsigned number. If the top bit is set, DER puts a zero byte in
    // front, which makes 16 bytes at most.
    OpenSsl::Bignum number(BN_bin2bn(reinterpret_cast<const unsigned char*>(serial.data()), int(serial.size()), nullptr));
    if (!number) fail("BN_bin2bn");
    // Writes into the certificate's own serial field; the getter returns an inner pointer, not a
    // copy.
    if (!BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(cert.get()))) fail("BN_to_ASN1_INTEGER");
    if (!X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0)) fail("X509_gmtime_adj");
    // days is widened before multiplying: 3650 days are 315360000 seconds, but from 24856 days on
    // the product would no longer fit a 32-bit int.
    if (!X509_gmtime_adj(X509_getm_notAfter(cert.get()), long(days) * 24 * 3600)) fail("X509_gmtime_adj");
    // Belongs to cert and must not be freed; the entry added below lands directly in the subject.
    X509_NAME* name = X509_get_subject_name(cert.get());
    if (X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0) != 1)
        fail("X509_NAME_add_entry_by_txt");
    // An issuer equal to the subject marks the certificate as self-issued.
    if (X509_set_issuer_name(cert.get(), name) != 1) fail("X509_set_issuer_name");
    if (X509_set_pubkey(cert.get(), key.get()) != 1) fail("X509_set_pubkey");
    // Success is the signature's length, not 1, hence the comparison with 0.
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) fail("X509_sign");
    return {der(cert.get()), der(key.get())};
}

std::string pkcs12(const KeyPair& pair, const std::string& passphrase, const std::string& friendlyName) {
    const OpenSsl::Cert cert = OpenSsl::certificate(pair.certificateDer);
    const OpenSsl::Key key = OpenSsl::privateKey(pair.keyDer);
    // nid 0 and iterations at their defaults: OpenSSL 3's modern archive encryption.
    P12 p12(PKCS12_create(passphrase.c_str(), friendlyName.c_str(), key.get(), cert.get(), nullptr, 0, 0,
                          PKCS12_DEFAULT_ITER, PKCS12_DEFAULT_ITER, 0));
    if (!p12) fail("PKCS12_create");
    unsigned char* out = nullptr;
    const int n = i2d_PKCS12(p12.get(), &out);
    return OpenSsl::takeDer(out, n, "i2d_PKCS12");
}

std::optional<KeyPair> openPkcs12(const std::string& bytes, const std::string& passphrase) {
    // d2i_PKCS12 moves the pointer it is given, so it gets a local one.
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    P12 p12(d2i_PKCS12(nullptr, &at, long(bytes.size())));
    EVP_PKEY* rawKey = nullptr;
    X509* rawCert = nullptr;
    // Bytes that are no archive leave p12 null, and the parse is then skipped. Further
    // certificates in the archive are not asked for.
    const bool parsed = p12 && PKCS12_parse(p12.get(), passphrase.c_str(), &rawKey, &rawCert, nullptr) == 1;
    // Both raw pointers get an owner before the result is checked, so every return below releases
    // them.
    const OpenSsl::Key key(rawKey);
    const OpenSsl::Cert cert(rawCert);
    // What does not open is an answer here, not a failure: forget its errors.
    if (!parsed || !key || !cert || X509_check_private_key(cert.get(), key.get()) != 1) {
        // The error queue belongs to the thread, and a leftover entry could be taken for the cause
        // of a later failure.
        ERR_clear_error();
        return std::nullopt;
    }
    return KeyPair{der(cert.get()), der(key.get())};
}

}  // namespace quavel::Certificate
