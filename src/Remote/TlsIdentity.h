#pragma once
// The certificate and key the TLS listener for access from outside the home
// presents: RSA-2048, self-signed for "CN=Quavel", SHA-256, ten years, kept
// in a PKCS#12 file (0600) under a passphrase the caller keeps. Made once in
// this process; a file that cannot be opened with the
// passphrase is moved aside and a new identity made, so outside access never
// stays broken (paired computers then learn the new fingerprint). Any
// thread; one caller at a time per file.

#include <optional>
#include <string>

namespace quavel {

struct TlsIdentity {
    std::string certificateDer;
    std::string keyDer;       // PKCS#8
    std::string fingerprint;  // SHA-256 of the certificate's DER, 64 lower-case hex digits

    // The identity in `path`, made first when missing or unusable; nothing
    // when it can neither be read nor made.
    static std::optional<TlsIdentity> load(const std::string& path, const std::string& passphrase);
    // Writes a new identity to `path` (atomically, 0600); false on failure.
    static bool make(const std::string& path, const std::string& passphrase);
};

}  // namespace quavel
