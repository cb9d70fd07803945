#pragma once
// The answer of an online information service: a found value, or a ready
// display message saying that nothing was found or that the lookup failed.

#include <optional>
#include <string>
#include <utility>

namespace quavel {

template <class T>
struct InfoResult {
    enum class Kind { found, notFound, failed };

    Kind kind = Kind::failed;
    std::optional<T> value;  // set when found
    std::string message;     // translated; set when not found or failed

    static InfoResult found(T value) { return {Kind::found, std::move(value), {}}; }
    static InfoResult notFound(std::string message) { return {Kind::notFound, std::nullopt, std::move(message)}; }
    static InfoResult failed(std::string message) { return {Kind::failed, std::nullopt, std::move(message)}; }
};

}  // namespace quavel
