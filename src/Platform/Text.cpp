/*
 * Converts UTF-8 to ICU's UTF-16 strings, has ICU normalise or case-map them, and converts the
 * result back. Folding and lower-casing first try a path for pure ASCII text that never reaches
 * ICU. Comparisons skip the conversion and hand the UTF-8 bytes to a collator chosen by locale and
 * strength. A failure status from normalising or comparing is thrown as an IcuError.
 */
#include "Platform/Text.h"

#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>


#include "Platform/IcuCollator.h"
#include "Platform/IcuError.h"

namespace quavel::Text {
namespace {

icu::UnicodeString fromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The normaliser instances are ICU singletons, safe to share between threads.
const icu::Normalizer2& normalizer(bool composed) {
    // ICU functions return at once when the status they are given already holds a failure, so it
    // has to start as U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = composed ? icu::Normalizer2::getNFCInstance(status)
                                         : icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) throw IcuError(composed ? "Normalizer2::getNFCInstance" : "Normalizer2::getNFDInstance", status);
    return *n;
}

icu::UnicodeString normalize(const icu::UnicodeString& text, bool composed) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out = normalizer(composed).normalize(text, status);
    if (U_FAILURE(status)) throw IcuError("Normalizer2::normalize", status);
    return out;
}

// Secondary strength tells accents apart but not case.
icu::Collator& collator(const std::string& locale, bool ignoreCase) {
    return IcuCollator::get(locale, ignoreCase ? icu::Collator::SECONDARY : icu::Collator::TERTIARY, false);
}

int compare(std::string_view a, std::string_view b, const std::string& locale, bool ignoreCase) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = collator(locale, ignoreCase)
                                   .compareUTF8(icu::StringPiece(a.data(), int32_t(a.size())),
                                                icu::StringPiece(b.data(), int32_t(b.size())), status);
    if (U_FAILURE(status)) throw IcuError("Collator::compareUTF8", status);
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

// Folding and lower-casing leave ASCII letters as their ASCII lower case and
// touch nothing else in ASCII, so most library texts skip ICU entirely.
bool asciiLowered(std::string_view text, std::string& out) {
    // One byte of 0x80 or above sends the whole text to the ICU path, with out not yet touched.
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    out.assign(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return true;
}

}  // namespace

std::string nfc(std::string_view text) { return toUtf8(normalize(fromUtf8(text), true)); }
std::string nfd(std::string_view text) { return toUtf8(normalize(fromUtf8(text), false)); }

std::string fold(std::string_view text) {
    if (std::string ascii; asciiLowered(text, ascii)) return ascii;
    // Case folding can leave text unnormalised, so decompose after it.
    icu::UnicodeString decomposed = normalize(fromUtf8(text).foldCase(), false);
    icu::UnicodeString bare;
    // Drops the accents that the decomposition split off: "Ñ" arrives as n plus U+0303, the n is
    // kept and the non-spacing mark is left out.
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) bare.append(c);
        // A code point above U+FFFF takes two UTF-16 units; a step of one would land on its trail
        // surrogate.
        i += U16_LENGTH(c);
    }
    // Composes again, since the decomposition also split what the loop keeps, such as Hangul
    // syllables.
    return toUtf8(normalize(bare, true));
}

// Normalised after folding, because folded text need not be in NFC. Accents stay: "Ñ" gives "ñ"
// here and "n" in fold.
std::string foldCase(std::string_view text) { return toUtf8(normalize(fromUtf8(text).foldCase(), true)); }

std::string lower(std::string_view text) {
    if (std::string ascii; asciiLowered(text, ascii)) return ascii;
    // The root locale makes the result independent of the user's language; Turkish rules would
    // lower "I" to a dotless "ı".
    return toUtf8(fromUtf8(text).toLower(icu::Locale::getRoot()));
}

std::string upper(std::string_view text) { return toUtf8(fromUtf8(text).toUpper(icu::Locale::getRoot())); }

bool canonicallyEqual(std::string_view a, std::string_view b) {
    // Equal bytes settle it without ICU. Otherwise both sides are decomposed, so U+00E9 and e plus
    // U+0301 both become the latter and match.
    return a == b || normalize(fromUtf8(a), false) == normalize(fromUtf8(b), false);
}

int localizedCompare(std::string_view a, std::string_view b, const std::string& locale) {
    return compare(a, b, locale, false);
}

int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b, const std::string& locale) {
    return compare(a, b, locale, true);
}

}  // namespace quavel::Text
