#pragma once
// Errors of the impulse-response store itself (domain "Quavel": code 1 empty
// file, code 2 unreadable filter), with a translated message. The decoder's
// own failures arrive as DecodeError and the errors TrackDecoder names.

#include <stdexcept>
#include <string>

namespace quavel {

class IRError : public std::runtime_error {
public:
    IRError(std::string domain, int code, const std::string& message)
        : std::runtime_error(message), domain(std::move(domain)), code(code) {}
    std::string domain;
    int code;
};

}  // namespace quavel
