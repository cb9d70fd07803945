/*
 * Splits text at spaces, lower-cases ASCII words directly and looks other words up in words_,
 * folding each one when it first appears. fold() is append() into a fresh string.
 */
#include "Library/FoldCache.h"

#include "Platform/Text.h"

namespace quavel {

void FoldCache::append(std::string_view text, std::string& out) {
    size_t start = 0;
    while (true) {
        const size_t space = text.find(' ', start);
        const std::string_view word = text.substr(start, space == std::string_view::npos ? text.npos : space - start);
        bool ascii = true;
        for (unsigned char c : word) ascii = ascii && c < 0x80;
        if (ascii) {
            for (char c : word) out += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        } else {
            auto it = words_.find(word);
            if (it == words_.end()) it = words_.emplace(std::string(word), Text::fold(word)).first;
            out += it->second;
        }
        if (space == std::string_view::npos) break;
        // Writing back each space found keeps runs and edges intact: "A  B" becomes "a  b" by way
        // of an empty middle word.
        out += ' ';
        start = space + 1;
    }
}

std::string FoldCache::fold(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append(text, out);
    return out;
}

}  // namespace quavel
