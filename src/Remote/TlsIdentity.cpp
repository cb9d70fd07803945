/*
 * Loads a certificate and key from a PKCS#12 file, making them when no usable file exists. load()
 * returns only what open() has read from disk, whether the file was already there or make() has
 * just written it. A CryptoError raised on the way becomes nullopt or false, so callers test the
 * result instead of catching.
 */
#include "Remote/TlsIdentity.h"

#include "Platform/AtomicFile.h"
#include "Platform/Crypto.h"
#include "Platform/OpenSsl/Certificate.h"

namespace quavel {
namespace {

std::optional<TlsIdentity> open(const std::string& bytes, const std::string& passphrase) {
    try {
        std::optional<Certificate::KeyPair> pair = Certificate::openPkcs12(bytes, passphrase);
        if (!pair) return std::nullopt;
        TlsIdentity identity{std::move(pair->certificateDer), std::move(pair->keyDer), {}};
        // Hashed from identity, since the certificate bytes have already been moved out of pair.
        identity.fingerprint = Crypto::sha256Hex(identity.certificateDer);
        return identity;
    } catch (const CryptoError&) {
        return std::nullopt;
    }
}

}  // namespace

bool TlsIdentity::make(const std::string& path, const std::string& passphrase) {
    try {
        const Certificate::KeyPair pair = Certificate::makeSelfSigned("Quavel", 2048, 3650);
        return AtomicFile::write(path, Certificate::pkcs12(pair, passphrase, "Quavel"), 0600);
    } catch (const CryptoError&) {
        return false;
    }
}

std::optional<TlsIdentity> TlsIdentity::load(const std::string& path, const std::string& passphrase) {
    if (std::optional<std::string> bytes = AtomicFile::read(path)) {
        if (auto identity = open(*bytes, passphrase)) return identity;
        AtomicFile::moveAside(path);  // damaged, or under another passphrase: kept for a person to look at
    }
    if (!make(path, passphrase)) return std::nullopt;
    // Reading the new file back shows that it opens with this passphrase before its fingerprint is
    // handed out.
    const std::optional<std::string> made = AtomicFile::read(path);
    return made ? open(*made, passphrase) : std::nullopt;
}

}  // namespace quavel
