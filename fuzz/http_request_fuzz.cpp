// libFuzzer target for the HTTP request parser: any bytes a client sends must
// give nothing or a request made of what was sent, never a crash.
// Build with clang: configure with -DQUAVEL_BUILD_FUZZ=ON (see CMakeLists.txt).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Platform/HTTPRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto request = quavel::HTTPRequest::parse(bytes);
    if (request && (request->method.empty() || request->body.size() > size)) std::abort();
    return 0;
}
