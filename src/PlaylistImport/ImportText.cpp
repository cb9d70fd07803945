/*
 * Decodes bytes of unknown encoding into UTF-8 and provides the trimming, line, number and path
 * helpers that work on the result. Functions that return a string_view point into the caller's
 * text, which must outlive them. Paths are handled purely as text, without looking at the disk.
 */
#include "PlaylistImport/ImportText.h"

#include <array>
#include <charconv>
#include <cstdint>

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace quavel::PlaylistImport::detail {

namespace {

// Splits a code point into a leading byte and continuation bytes of six bits each: 0xE9 becomes C3
// A9. The value is not checked here, so callers must not pass surrogates or anything past
// 0x10FFFF.
void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Unpaired surrogates become U+FFFD; an odd last byte is dropped.
std::string fromUtf16(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    const auto unit = [&](size_t i) -> uint32_t {
        const auto a = uint8_t(bytes[i]), b = uint8_t(bytes[i + 1]);
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        uint32_t c = unit(i);
        // The bound on i + 3 makes sure that both bytes of the second unit exist before they are
        // read.
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size()) {
            const uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each half supplies ten bits. For D83D DE00 this is 0x10000 + 0xF400 + 0x200 =
                // 0x1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        // A high surrogate without its partner arrives here with i not advanced further, so the
        // unit after it is still decoded on its own.
        if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
        appendUtf8(out, c);
    }
    return out;
}

std::string fromLatin1(std::string_view bytes) {
    std::string out;
    // Bytes from 0x80 up take two bytes in UTF-8; the extra eighth leaves room for some of them
    // before the string must grow.
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char b : bytes) appendUtf8(out, uint8_t(b));
    return out;
}

// The tab and the Unicode space separators, UTF-8 encoded.
constexpr std::array<std::string_view, 18> kWhite = {
    "\t", " ", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
    "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
    "\xE2\x80\x8A", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

template <size_t N>
std::string_view trimAny(std::string_view text, const std::array<std::string_view, N>& pieces) {
    // Passes repeat until one removes nothing, because a removal can expose a piece tried earlier.
    // In a text starting with a space and a tab, the first pass takes the space and the second the
    // tab.
    for (bool again = true; again;) {
        again = false;
        for (const auto piece : pieces) {
            if (text.starts_with(piece)) text.remove_prefix(piece.size()), again = true;
            if (text.ends_with(piece)) text.remove_suffix(piece.size()), again = true;
        }
    }
    return text;
}

}  // namespace

bool isUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const size_t n = s.size();
    for (size_t i = 0; i < n;) {
        const uint8_t b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t c;
        // C0 and C1 could begin only overlong forms, F5 and above only values past U+10FFFF, and
        // 80 to BF are continuation bytes, so none of them may start a character.
        if (b >= 0xC2 && b <= 0xDF) len = 2, c = b & 0x1F;
        else if (b >= 0xE0 && b <= 0xEF) len = 3, c = b & 0x0F;
        else if (b >= 0xF0 && b <= 0xF4) len = 4, c = b & 0x07;
        else return false;
        // A sequence cut off by the end of the text is refused before its missing bytes are read.
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            c = (c << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 3 && c < 0x800) || (len == 4 && c < 0x10000) || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

// The order matters. FF and FE never occur in UTF-8, so the UTF-16 marks can be tested first, and
// Latin-1 comes last because it accepts every byte. A UTF-8 byte order mark stays in the result;
// trimByteOrderMarks removes it.
std::string decodeText(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE")) return fromUtf16(bytes.substr(2), false);
    if (bytes.starts_with("\xFE\xFF")) return fromUtf16(bytes.substr(2), true);
    if (isUtf8(bytes)) return std::string(bytes);
    return fromLatin1(bytes);
}

std::string_view trimWhite(std::string_view text) { return trimAny(text, kWhite); }

std::string_view trimByteOrderMarks(std::string_view text) {
    return trimAny(text, std::array<std::string_view, 1>{kByteOrderMark});
}

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size();) {
        const auto b = uint8_t(text[i]);
        size_t breakLength = 0;
        // Each of these bytes is a break by itself, so CR LF leaves an empty line between:
        // "a\r\nb" gives "a", "" and "b". Callers must expect empty lines, also after a final
        // break.
        if (b >= 0x0A && b <= 0x0D) breakLength = 1;
        else if (text.substr(i, 2) == "\xC2\x85") breakLength = 2;
        else if (text.substr(i, 3) == "\xE2\x80\xA8" || text.substr(i, 3) == "\xE2\x80\xA9") breakLength = 3;
        if (breakLength == 0) {
            ++i;
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        i += breakLength;
        start = i;
    }
    lines.push_back(text.substr(start));
    return lines;
}

std::optional<double> parseNumber(std::string_view text) {
    // std::from_chars takes a minus but not a plus, so the plus is removed by hand. The second
    // test keeps "+-5" from being read as -5.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('+') || text.starts_with('-')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole text: "3.5" passes, "3.5s" and " 3" do not.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::string> fileUrlPath(std::string_view text) {
    const QUrl url(QString::fromUtf8(text.data(), qsizetype(text.size())), QUrl::TolerantMode);
    if (!url.isValid() || url.scheme() != QLatin1String("file")) return std::nullopt;
    // Taking the path fully encoded and decoding it once into bytes keeps names that are not valid
    // UTF-8, such as one with %FF. It also turns %2520 into %20 and not into a space.
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toUtf8());
    return path.toStdString();
}

std::string_view lastComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // A path of slashes alone has shrunk to "/" and is returned whole; splitting it would give an
    // empty name.
    if (path == "/") return path;
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view parentFolder(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    // The root keeps its slash: "/a" gives "/", "/a/b" gives "/a", and a bare "a" has no parent,
    // so the result is empty.
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string_view withoutExtension(std::string_view name) {
    const size_t dot = name.rfind('.');
    // A leading dot belongs to the name, so ".hidden" stays whole, while "a.tar.gz" loses just
    // ".gz".
    if (dot == std::string_view::npos || dot == 0) return name;
    return name.substr(0, dot);
}

// The result starts with a slash even for relative input: "a/./b/../c" becomes "/a/c". Symbolic
// links are not followed.
std::string standardizePath(std::string_view path) {
    std::vector<std::string_view> kept;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        const std::string_view segment = path.substr(start, slash - start);
        if (segment == "..") {
            // With nothing left to remove, ".." is dropped, so "/../a" becomes "/a".
            if (!kept.empty()) kept.pop_back();
        } else if (!segment.empty() && segment != ".") {
            kept.push_back(segment);
        }
        start = slash + 1;
    }
    std::string out;
    for (const auto segment : kept) {
        out += '/';
        out += segment;
    }
    return out.empty() ? "/" : out;
}

}  // namespace quavel::PlaylistImport::detail
