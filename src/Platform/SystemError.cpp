#include "Platform/SystemError.h"

#include <cstring>

namespace quavel {

std::string errnoText(const char* call, const std::string& subject, int err) {
    char buf[256];
    // GNU strerror_r returns the text, which may or may not live in buf.
    const char* text = strerror_r(err, buf, sizeof buf);
    std::string out = call;
    out += '(';
    out += subject;
    out += "): ";
    out += text;
    out += " (errno ";
    out += std::to_string(err);
    out += ')';
    return out;
}

}  // namespace quavel
