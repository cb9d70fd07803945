/*
 * Turns the hexadecimal key compiled into the program into raw bytes, and passes signature checks
 * to the crypto layer.
 */
#include "Update/FeedSignature.h"

#include "Platform/Crypto.h"
#include "Version.h"

namespace quavel::FeedSignature {

bool verify(std::string_view publicKey, std::string_view message, std::string_view signature) {
    return Crypto::verifyEd25519(publicKey, message, signature);
}

std::string builtInPublicKey() {
    std::string_view hex = kUpdatePublicKeyHex;
    std::string key;
    // A text of another length, or one with a character that is not a hex digit, gives an empty
    // key.
    if (hex.size() != 64) return key;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < 64; i += 2) {
        int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) return {};
        // Two digits make one byte: "1f" is 1 * 16 + 15 = 31.
        key.push_back(char(hi * 16 + lo));
    }
    return key;
}

}  // namespace quavel::FeedSignature
