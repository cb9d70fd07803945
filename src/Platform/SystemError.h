#pragma once
// Errors from C library calls: the name of the call, what it acted on and the
// native code, so a log line says exactly which call failed and why.

#include <stdexcept>
#include <string>

namespace quavel {

// "open(/path): Permission denied (errno 13)"
std::string errnoText(const char* call, const std::string& subject, int err);

class SystemError : public std::runtime_error {
public:
    SystemError(std::string call, int code, const std::string& message)
        : std::runtime_error(message), call_(std::move(call)), code_(code) {}
    // Builds the message with errnoText.
    static SystemError fromErrno(const char* call, const std::string& subject, int err) {
        return SystemError(call, err, errnoText(call, subject, err));
    }
    const std::string& call() const { return call_; }
    int code() const { return code_; }

private:
    std::string call_;
    int code_;
};

}  // namespace quavel
