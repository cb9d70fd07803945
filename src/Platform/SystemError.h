#pragma once
// Errors from C library calls: the name of the call, what it acted on and the
// native code, so a log line says exactly which call failed and why.

#include <string>

#include "Platform/CallError.h"

namespace quavel {

// "open(/path): Permission denied (errno 13)"
std::string errnoText(const char* call, const std::string& subject, int err);

// A failed POSIX call; code() is the errno value, subject() what it acted on
// (a path; empty when not known).
class SystemError : public CallError {
public:
    SystemError(std::string call, long long code, const std::string& message, std::string subject = {})
        : CallError(std::move(call), code, message), subject_(std::move(subject)) {}
    // Builds the message with errnoText.
    static SystemError fromErrno(const char* call, const std::string& subject, int err) {
        return SystemError(call, err, errnoText(call, subject, err), subject);
    }
    const std::string& subject() const { return subject_; }

private:
    std::string subject_;
};

}  // namespace quavel
