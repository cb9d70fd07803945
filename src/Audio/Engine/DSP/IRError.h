#pragma once
// Errors of the impulse-response store: the reader's own (domain "FFmpeg",
// native code) and the store's (domain "Quavel", code 1 empty file, code 2
// unreadable filter), with a translated message.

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
