/*
 * Answers questions about single code points from ICU's property tables, and finds where
 * user-perceived characters end in UTF-8 text. The boundary search keeps one break iterator per
 * thread and points it at the new text on each call.
 */
#include "Platform/Unicode.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <memory>

#include "Platform/IcuError.h"

namespace quavel::Unicode {

// The macro turns the one general category of c into a bit, so a single AND tests all the letter
// categories together.
bool isLetter(int32_t c) { return (U_GET_GC_MASK(c) & U_GC_L_MASK) != 0; }
bool isNumber(int32_t c) { return (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0; }
bool isMark(int32_t c) { return (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0; }
bool isSpaceSeparator(int32_t c) { return u_charType(c) == U_SPACE_SEPARATOR; }
bool isWhiteSpace(int32_t c) { return u_isUWhiteSpace(c) != 0; }
bool hasNumericValue(int32_t c) { return u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE; }

bool joinsPrevious(int32_t c) {
    const int gcb = u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
    return gcb == U_GCB_EXTEND || gcb == U_GCB_ZWJ || gcb == U_GCB_SPACING_MARK;
}

std::vector<size_t> characterEnds(const std::string& text) {
    // One iterator per thread: making one loads ICU's rules, and one is not shared between threads.
    thread_local std::unique_ptr<icu::BreakIterator> characters;
    UErrorCode status = U_ZERO_ERROR;
    if (!characters) {
        // When this fails the pointer stays null, so the next call on the thread tries again.
        characters.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) throw IcuError("BreakIterator::createCharacterInstance", status);
    }
    struct Close {
        void operator()(UText* ut) const { utext_close(ut); }
    };
    // Lets ICU walk the UTF-8 bytes directly, which makes the boundaries byte offsets that need no
    // mapping back from UTF-16.
    std::unique_ptr<UText, Close> ut(utext_openUTF8(nullptr, text.data(), int64_t(text.size()), &status));
    if (U_FAILURE(status)) throw IcuError("utext_openUTF8", status);
    // The iterator outlives this call and text may not, so each call sets its own text before
    // stepping.
    characters->setText(ut.get(), status);
    if (U_FAILURE(status)) throw IcuError("BreakIterator::setText", status);
    std::vector<size_t> ends;
    // The start, offset 0, is not listed. For e, U+0301 (two bytes) and x the ends are 3 and 4;
    // empty text gives none.
    for (int32_t b = characters->next(); b != icu::BreakIterator::DONE; b = characters->next()) ends.push_back(size_t(b));
    return ends;
}

}  // namespace quavel::Unicode
