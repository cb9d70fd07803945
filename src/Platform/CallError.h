#pragma once
// The base of the errors the wrappers over C libraries throw: which call
// failed and the library's own code, beside a readable message.

#include <stdexcept>
#include <string>

namespace quavel {

class CallError : public std::runtime_error {
public:
    CallError(std::string call, long long code, const std::string& message)
        : std::runtime_error(message), call_(std::move(call)), code_(code) {}
    const std::string& call() const { return call_; }
    long long code() const { return code_; }

private:
    std::string call_;
    long long code_;
};

}  // namespace quavel
