/*
 * Makes, reads and writes identifiers as sixteen raw bytes, with text only at the edges. Parsing
 * takes either letter case and text() writes upper case, so a lower-case identifier comes back
 * spelled differently but equal in value. The JSON functions go through these same two
 * conversions.
 */
#include "Records/Uuid.h"

#include "Records/RecordJson.h"

#include "Platform/Crypto.h"

namespace quavel {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isHyphenPosition(size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

}  // namespace

Uuid Uuid::random() {
    std::string random = Crypto::randomBytes(16);  // throws CryptoError: no weak fallback
    std::array<uint8_t, 16> b{};
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(random[i]);
    // The low four bits stay random: 0xB7 becomes 0x47.
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    // Only the top two bits are fixed: 0xF3 becomes 0xB3.
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return Uuid(b);
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    std::array<uint8_t, 16> b{};
    size_t out = 0;
    for (size_t i = 0; i < text.size();) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        int hi = hexValue(text[i]);
        // Each group has an even number of digits, so pairs start at 0, 2, 4, 6, then 9, and the
        // last at 34: text[i + 1] stays inside the 36 characters.
        int lo = isHyphenPosition(i + 1) ? -1 : hexValue(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        b[out++] = static_cast<uint8_t>(hi << 4 | lo);
        i += 2;
    }
    return Uuid(b);
}

std::string Uuid::text() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(36);
    for (size_t i = 0; i < bytes_.size(); ++i) {
        // Hyphens before these bytes land at text positions 8, 13, 18 and 23, where parse()
        // expects them.
        if (i == 4 || i == 6 || i == 8 || i == 10) s.push_back('-');
        s.push_back(digits[bytes_[i] >> 4]);
        s.push_back(digits[bytes_[i] & 0x0F]);
    }
    return s;
}

bool Uuid::isNil() const {
    for (uint8_t v : bytes_)
        if (v != 0) return false;
    return true;
}

void to_json(nlohmann::json& j, const Uuid& u) { j = u.text(); }

void from_json(const nlohmann::json& j, Uuid& u) {
    auto parsed = Uuid::parse(RecordJson::string(j, "UUID"));
    if (!parsed) throw RecordDecodeError("not a UUID: " + j.get<std::string>());
    u = *parsed;
}

}  // namespace quavel

size_t std::hash<quavel::Uuid>::operator()(const quavel::Uuid& u) const noexcept {
    // Random identifiers: folding the bytes is enough.
    uint64_t h = 1469598103934665603ull;
    for (uint8_t v : u.bytes()) h = (h ^ v) * 1099511628211ull;
    return static_cast<size_t>(h);
}
