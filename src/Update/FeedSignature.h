#pragma once
// Ed25519 signatures: the feed carries a detached signature over
// its exact bytes, checked against a public key built into the program.

#include <string>
#include <string_view>

namespace quavel::FeedSignature {

// True when signature (64 raw bytes) is publicKey's (32 raw bytes) over message.
bool verify(std::string_view publicKey, std::string_view message, std::string_view signature);

// The key built into this program (32 raw bytes); empty when the build was
// given none, and then no update can be accepted.
std::string builtInPublicKey();

}  // namespace quavel::FeedSignature
