#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quavel {

// A 128-bit identifier. Written as the canonical 36-character hyphenated
// text in upper case; read in either case.
class Uuid {
public:
    Uuid() = default;  // the nil identifier (all zero)
    explicit Uuid(const std::array<uint8_t, 16>& bytes) : bytes_(bytes) {}

    // A new random (version 4) identifier. Throws CryptoError when the secure
    // generator fails.
    static Uuid random();
    // nullopt unless `text` is exactly 8-4-4-4-12 hexadecimal digits.
    static std::optional<Uuid> parse(std::string_view text);

    std::string text() const;
    bool isNil() const;
    const std::array<uint8_t, 16>& bytes() const { return bytes_; }

    auto operator<=>(const Uuid&) const = default;

private:
    std::array<uint8_t, 16> bytes_{};
};

// JSON form: the upper-case text. Reading anything else throws
// RecordDecodeError (RecordJson.h).
void to_json(nlohmann::json& j, const Uuid& u);
void from_json(const nlohmann::json& j, Uuid& u);

}  // namespace quavel

template <>
struct std::hash<quavel::Uuid> {
    size_t operator()(const quavel::Uuid& u) const noexcept;
};
