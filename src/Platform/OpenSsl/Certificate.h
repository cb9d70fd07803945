#pragma once
// Self-signed certificates and PKCS#12 archives over OpenSSL's libcrypto.
// Failures throw CryptoError (the call and OpenSSL's error code). Any thread.

#include <optional>
#include <string>

#include "Platform/Crypto.h"

namespace quavel::Certificate {

// A certificate and its private key, both DER (the key as PKCS#8).
struct KeyPair {
    std::string certificateDer;
    std::string keyDer;
};

// A new RSA key of `bits` and a certificate for it, self-signed for
// "CN=commonName" with SHA-256, valid from now for `days`, with a random serial.
KeyPair makeSelfSigned(const std::string& commonName, int bits, int days);

// The pair in a PKCS#12 archive under passphrase, with OpenSSL's default
// encryption (AES-256, PBKDF2) and `friendlyName` as its label.
std::string pkcs12(const KeyPair& pair, const std::string& passphrase, const std::string& friendlyName);

// The pair an archive holds; nothing when the bytes are no archive, the
// passphrase does not open it, or its key does not belong to its certificate.
std::optional<KeyPair> openPkcs12(const std::string& bytes, const std::string& passphrase);

}  // namespace quavel::Certificate
