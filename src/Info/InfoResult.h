#pragma once
// The answer of an online information service: a found value, or a ready
// display message saying that nothing was found, that online information is
// switched off, or that the lookup failed.

#include <optional>
#include <string>
#include <utility>

namespace quavel {

template <class T>
struct InfoResult {
    // switchedOff reads like notFound to a view; it is its own kind so that
    // nobody takes "switched off" for a definite "there is nothing".
    enum class Kind { found, notFound, failed, switchedOff };

    Kind kind = Kind::failed;
    std::optional<T> value;  // set when found
    std::string message;     // translated; set unless found

    static InfoResult found(T value) { return {Kind::found, std::move(value), {}}; }
    static InfoResult notFound(std::string message) { return {Kind::notFound, std::nullopt, std::move(message)}; }
    static InfoResult failed(std::string message) { return {Kind::failed, std::nullopt, std::move(message)}; }
    static InfoResult switchedOff(std::string message) {
        return {Kind::switchedOff, std::nullopt, std::move(message)};
    }

    bool operator==(const InfoResult&) const = default;
};

}  // namespace quavel
