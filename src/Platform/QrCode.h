#pragma once
// QR codes through libqrencode: the modules of a text's UTF-8 bytes at error
// correction level M.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quavel {

struct QrModules {
    int width = 0;               // modules per side
    std::vector<uint8_t> dark;   // width × width, row by row; 1 for a dark module

    bool isDark(int x, int y) const { return dark[size_t(y) * size_t(width) + size_t(x)] != 0; }
};

// No value when the text is empty or cannot be encoded.
std::optional<QrModules> encodeQr(std::string_view text);

}  // namespace quavel
