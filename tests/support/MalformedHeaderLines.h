#pragma once
// Header lines that readers of the same bytes take in different ways: a line
// folded onto the one before it (obs-fold) and a line without a colon. Every
// server of the program answers a request that holds one with 400.

#include <array>

namespace quavel::test {

struct MalformedHeaderLine {
    const char* what;
    const char* lines;  // one or more header lines, without the last CR LF
};

inline constexpr std::array<MalformedHeaderLine, 4> kMalformedHeaderLines{{
    {"a line without a colon", "No colon here"},
    {"a value folded with a space", "X-A: 1\r\n  more of it"},
    {"a value folded with a tab", "X-A: 1\r\n\tmore of it"},
    {"a folded line that holds a colon", "X-A: 1\r\n\tX-B: 2"},
}};

}  // namespace quavel::test
