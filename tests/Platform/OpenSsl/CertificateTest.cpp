// Self-signed pairs through a PKCS#12 archive and back, what does not open,
// and failures that name the OpenSSL call.

#include <gtest/gtest.h>

#include "Platform/OpenSsl/Certificate.h"
#include "Platform/OpenSsl/TlsServer.h"

namespace quavel {
namespace {

TEST(Certificate, AnArchiveOpensWithItsPassphraseOnly) {
    const Certificate::KeyPair pair = Certificate::makeSelfSigned("Quavel", 2048, 1);
    // The pair goes in and must come out as the same DER bytes, for the certificate and the key
    // alike.
    const std::string archive = Certificate::pkcs12(pair, "secret", "Quavel");
    const auto back = Certificate::openPkcs12(archive, "secret");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->certificateDer, pair.certificateDer);
    EXPECT_EQ(back->keyDer, pair.keyDer);
    struct Case {
        std::string bytes, passphrase;
    };
    // A wrong passphrase, foreign bytes, no bytes and an archive cut in half each give an empty
    // result instead of an exception.
    for (const Case& c : {Case{archive, "other"}, Case{"not an archive", "secret"}, Case{"", "secret"},
                          Case{archive.substr(0, archive.size() / 2), "secret"}})
        EXPECT_FALSE(Certificate::openPkcs12(c.bytes, c.passphrase)) << c.passphrase << " " << c.bytes.size();
    // Another key under the same certificate is refused, by the TLS setup as well.
    const Certificate::KeyPair other = Certificate::makeSelfSigned("Quavel", 2048, 1);
    // Both keys are valid and made with the same arguments, so only the mismatch with the
    // certificate can cause the throw.
    EXPECT_THROW(TlsContext(pair.certificateDer, other.keyDer), CryptoError);
    EXPECT_NO_THROW(TlsContext(pair.certificateDer, pair.keyDer));
}

TEST(Certificate, FailuresNameTheCallAndOpenSslsCode) {
    try {
        // Certificate and key are both unreadable; the certificate's parser is the one named, so
        // it is reached first.
        Certificate::pkcs12({"not DER", "not DER"}, "secret", "Quavel");
        FAIL() << "no error";
    } catch (const CryptoError& e) {
        EXPECT_EQ(e.call(), "d2i_X509");
        EXPECT_NE(e.code(), 0);
        EXPECT_NE(std::string(e.what()).find("d2i_X509: "), std::string::npos) << e.what();
    }
}

TEST(Crypto, VerifiesEd25519Signatures) {
    // Turns each pair of hex digits into one byte, so "d75a" gives 0xd7 0x5a. An odd last digit
    // would be dropped.
    auto bytes = [](std::string_view hex) {
        std::string out;
        for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
        return out;
    };
    // RFC 8032, test 1: the empty message.
    const std::string key = bytes("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    const std::string signature = bytes(
        "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
    EXPECT_TRUE(Crypto::verifyEd25519(key, "", signature));
    EXPECT_FALSE(Crypto::verifyEd25519(key, "x", signature));
    std::string flipped = signature;
    // Flips the lowest bit of the sixth byte, leaving the length right so that the signature check
    // itself must fail.
    flipped[5] ^= 1;
    EXPECT_FALSE(Crypto::verifyEd25519(key, "", flipped));
    // A 31-byte key, and below a 63-byte signature, give false and do not throw.
    EXPECT_FALSE(Crypto::verifyEd25519(key.substr(1), "", signature));
    EXPECT_FALSE(Crypto::verifyEd25519(key, "", signature.substr(1)));
}

}  // namespace
}  // namespace quavel
