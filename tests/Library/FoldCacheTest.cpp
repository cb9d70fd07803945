#include <gtest/gtest.h>

#include "Library/FoldCache.h"
#include "Platform/Text.h"

namespace quavel {
namespace {

// Word-by-word folding must give exactly what folding the whole text gives.
TEST(FoldCache, EqualsFoldingTheWholeText) {
    const std::string texts[] = {
        "",
        " ",
        "  Dos  espacios ",
        "Ñandú Straße ÉXITOS",
        "e\u0301 x",            // combining accent after an ASCII letter
        "a \u0301b",            // a combining accent right after a space
        "ΟΔΟΣ ΣΑΣ ς",           // Greek sigmas
        "İstanbul ǅemal ﬃ",     // dotted capital I, title-case digraph, ligature
        "ＡＢＣ ａｂｃ",           // widths are not folded
        "tab\there\nnew line",
        "bad \xff\xfe bytes",
        "José José JOSÉ",       // the same word again, from the cache
        "1\x1f" "2 \xe2\x80\x94 — –",
    };
    FoldCache cache;
    for (int round = 0; round < 2; ++round)
        for (const std::string& text : texts) EXPECT_EQ(cache.fold(text), Text::fold(text)) << text;
}

}  // namespace
}  // namespace quavel
