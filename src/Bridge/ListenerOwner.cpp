#include "Bridge/ListenerOwner.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace quavel::mcp {
namespace {

constexpr const char* kListen = "0A";  // TCP_LISTEN as the tables print it

bool parseHex32(std::string_view hex, uint32_t& out) {
    // Eight hex digits fill 32 bits exactly, so this limit keeps the shift below from losing
    // digits. On failure out is left untouched.
    if (hex.empty() || hex.size() > 8) return false;
    uint32_t v = 0;
    for (char c : hex) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else return false;
        v = (v << 4) | uint32_t(d);
    }
    out = v;
    return true;
}

// The kernel prints each 32-bit word of the address as a native integer, so
// copying the parsed words back gives the address bytes in network order.
bool reachesLoopback(std::string_view address) {
    if (address.size() == 8) {
        uint32_t word;
        if (!parseHex32(address, word)) return false;
        in_addr a{};
        std::memcpy(&a.s_addr, &word, 4);
        return a.s_addr == htonl(INADDR_LOOPBACK) || a.s_addr == htonl(INADDR_ANY);
    }
    if (address.size() == 32) {
        in6_addr a{};
        for (int i = 0; i < 4; ++i) {
            uint32_t word;
            if (!parseHex32(address.substr(size_t(i) * 8, 8), word)) return false;
            std::memcpy(reinterpret_cast<char*>(&a) + i * 4, &word, 4);
        }
        if (IN6_IS_ADDR_UNSPECIFIED(&a)) return true;
        uint32_t v4;
        std::memcpy(&v4, reinterpret_cast<const char*>(&a) + 12, 4);
        return IN6_IS_ADDR_V4MAPPED(&a) && v4 == htonl(INADDR_LOOPBACK);
    }
    return false;
}

// Adds the table's verdict for port to the running one.
void scan(std::string_view table, int port, uid_t uid, bool& own, bool& foreign) {
    std::istringstream lines{std::string(table)};
    std::string line;
    std::getline(lines, line);  // the column titles
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string word; f.size() < 8 && fields >> word;) f.push_back(word);
        // Word 1 is the local address and port, word 3 the state and word 7 the owner's uid;
        // shorter rows are skipped.
        if (f.size() < 8 || f[3] != kListen) continue;
        const auto colon = f[1].rfind(':');
        uint32_t localPort;
        // For 0100007F:1F90 the port parses to 0x1F90, which is 8080.
        if (colon == std::string::npos || !parseHex32(std::string_view(f[1]).substr(colon + 1), localPort) ||
            localPort != uint32_t(port) || !reachesLoopback(std::string_view(f[1]).substr(0, colon)))
            continue;
        char* end = nullptr;
        const unsigned long owner = std::strtoul(f[7].c_str(), &end, 10);
        // An owner that is not a plain number counts as foreign, so a doubtful row cannot end as
        // Own.
        if (end == f[7].c_str() || *end != '\0' || owner != uid) foreign = true;
        else own = true;
    }
}

std::optional<std::string> readAll(const char* path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

ListenerState loopbackListener(int port, uid_t uid, std::string_view tcp, std::string_view tcp6) {
    bool own = false, foreign = false;
    scan(tcp, port, uid, own, foreign);
    scan(tcp6, port, uid, own, foreign);
    if (foreign) return ListenerState::Foreign;
    return own ? ListenerState::Own : ListenerState::Missing;
}

ListenerState loopbackListener(int port) {
    const auto tcp = readAll("/proc/net/tcp");
    if (!tcp) return ListenerState::Missing;
    // A kernel without IPv6 has no tcp6 table.
    const auto tcp6 = readAll("/proc/net/tcp6");
    return loopbackListener(port, geteuid(), *tcp, tcp6.value_or(""));
}

}  // namespace quavel::mcp
