/*
 * Reads the frames of an ID3v2 tag into a TagSet. parse checks the header, undoes
 * unsynchronisation, skips the extended header and walks the frames, passing each readable body to
 * handle. handle picks the target by frame id and decodes the body through text, the lyrics branch
 * or handlePicture. Text comes out as UTF-8 whatever its stored encoding. Damage ends the walk or
 * drops one frame, and whatever was read before it stays in the TagSet.
 */
#include "Library/ID3.h"

#include <optional>

#include "Platform/ByteReader.h"
#include "Platform/Utf8.h"

namespace quavel::ID3 {

namespace BW = ByteReader;

namespace {

// FF 00 -> FF, the inverse of unsynchronisation.
std::string resync(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        out += bytes[i];
        // Only the one zero right after an FF is dropped: FF 00 00 gives FF 00.
        if (static_cast<uint8_t>(bytes[i]) == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == 0) ++i;
    }
    return out;
}

std::optional<std::string> latin1(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // A Latin-1 byte is its own code point, so E9 becomes C3 A9. The cast keeps bytes from 80 up
    // from turning negative where char is signed.
    for (char b : bytes) appendUtf8(out, static_cast<uint8_t>(b));
    return out;
}

std::optional<std::string> utf8(std::string_view bytes) {
    if (!isValidUtf8(bytes)) return std::nullopt;
    return std::string(bytes);
}

// UTF-16; bigEndian unless a byte-order mark says otherwise. A mark after a
// NUL (the start of the next value in a multi-value frame) is honoured and
// dropped too. Odd lengths and unpaired surrogates fail.
std::optional<std::string> utf16(std::string_view bytes, bool withBom) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    bool bigEndian = true;
    std::string out;
    // Without withBom this stays false throughout, so a byte-order mark is decoded like any other
    // character.
    bool valueStart = withBom;
    for (size_t i = 0; i + 1 < bytes.size();) {
        auto unitAt = [&](size_t at) {
            const auto a = static_cast<uint8_t>(bytes[at]), b = static_cast<uint8_t>(bytes[at + 1]);
            return static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
        };
        char16_t unit = unitAt(i);
        if (valueStart && (unit == 0xFEFF || unit == 0xFFFE)) {
            // A mark that reads as FFFE shows that the current order is the wrong one. FF FE 41 00
            // flips to little-endian and gives "A"; the order then holds for later values until
            // another mark flips it.
            if (unit == 0xFFFE) bigEndian = !bigEndian;
            i += 2;
            valueStart = false;
            continue;
        }
        valueStart = false;
        i += 2;
        int32_t c = unit;
        if (Utf16::isLead(unit)) {
            if (i + 1 >= bytes.size()) return std::nullopt;
            const char16_t trail = unitAt(i);
            if (!Utf16::isTrail(trail)) return std::nullopt;
            c = Utf16::supplementary(unit, trail);
            i += 2;
        } else if (Utf16::isTrail(unit)) {
            return std::nullopt;
        }
        if (c == 0) valueStart = withBom;
        appendUtf8(out, c);
    }
    return out;
}

// Returns the image bytes after the encoding byte, format, type byte and description. PIC has a
// format of three bytes, which puts the type at 4; otherwise the format is a text ended by NUL.
std::string handlePicture(std::string_view id, std::string_view body) {
    const uint8_t encoding = BW::u8(body, 0);
    uint64_t typeAt;
    if (id == "PIC") {
        typeAt = 4;
    } else {
        const size_t nul = body.find('\0', 1);
        // Without the NUL the type is placed past the end, so no description is searched for and
        // the result is empty.
        typeAt = nul == std::string_view::npos ? body.size() + 1 : nul + 1;
    }
    const uint64_t descStart = typeAt + 1;
    uint64_t dataStart = body.size();  // none found: no picture
    if (encoding == 1 || encoding == 2) {
        // Steps by whole units, so two zeros from neighbouring units do not end the description:
        // in 41 00 00 01 00 00 the end is the pair at offset 4, not the one at 1.
        for (uint64_t at = descStart; BW::fits(body, at, 2); at += 2)
            if (body[at] == 0 && body[at + 1] == 0) {
                dataStart = at + 2;
                break;
            }
    } else if (descStart < body.size()) {
        const size_t nul = body.find('\0', descStart);
        if (nul != std::string_view::npos) dataStart = nul + 1;
    }
    if (dataStart >= body.size()) return {};
    return std::string(body.substr(dataStart));
}

void handle(std::string_view id, std::string_view body, TagSet& tags, bool wantPicture) {
    struct Mapping {
        std::string_view v3, v2, key;
    };
    // The three-letter ids belong to version 2.2, the four-letter ones to later versions. An empty
    // v2 means that the table has no short form for the frame.
    static constexpr Mapping kText[] = {
        {"TIT2", "TT2", "TITLE"},       {"TPE1", "TP1", "ARTIST"},      {"TPE2", "TP2", "ALBUMARTIST"},
        {"TALB", "TAL", "ALBUM"},       {"TCON", "TCO", "GENRE"},       {"TYER", "TYE", "DATE"},
        {"TDRC", "", "DATE"},           {"TDOR", "", "ORIGINALDATE"},   {"TORY", "", "ORIGINALDATE"},
        {"TRCK", "TRK", "TRACKNUMBER"}, {"TPOS", "TPA", "DISCNUMBER"},
    };
    for (const auto& m : kText) {
        if (id != m.v3 && (m.v2.empty() || id != m.v2)) continue;
        std::string value = text(body);
        // Drops a leading genre reference in brackets: "(17)Rock" becomes "Rock". Without a
        // closing bracket the value stays as it is.
        if (m.key == "GENRE" && !value.empty() && value.front() == '(') {
            const size_t close = value.find(')');
            if (close != std::string::npos) value = value.substr(close + 1);
        }
        tags.apply(m.key, value);
        return;
    }
    if (id == "TXXX" || id == "TXX") {
        const std::string value = text(body);
        // text() has turned the NUL between description and value into a slash, so "MOOD", NUL,
        // "Calm" arrives as "MOOD/Calm" and sets MOOD to "Calm". Without a slash there is no name
        // and value to tell apart, and the frame is ignored.
        const size_t slash = value.find('/');
        if (slash == std::string::npos) return;
        tags.apply(std::string_view(value).substr(0, slash), std::string_view(value).substr(slash + 1));
        return;
    }
    if ((id == "USLT" || id == "ULT") && body.size() > 4) {
        // Encoding, language, a described-as text ended by a NUL of its encoding, the lyrics.
        const uint8_t encoding = BW::u8(body, 0);
        const bool wide = encoding == 1 || encoding == 2;
        size_t at = 4;
        if (wide) {
            while (at + 1 < body.size() && !(body[at] == 0 && body[at + 1] == 0)) at += 2;
            // Steps over the terminator; if none was found, this lands at or past the end and the
            // frame is dropped below.
            at += 2;
        } else {
            const size_t nul = body.find('\0', 4);
            at = nul == std::string_view::npos ? body.size() : nul + 1;
        }
        if (at >= body.size()) return;
        const std::string_view words = body.substr(at);
        std::optional<std::string> decoded = encoding == 0   ? latin1(words)
                                             : encoding == 1 ? utf16(words, true)
                                             : encoding == 2 ? utf16(words, false)
                                                             : utf8(words);
        // Decoded here rather than by text(), which would turn inner NULs into slashes and strip
        // slashes and spaces from both ends of the lyrics.
        if (decoded) {
            while (!decoded->empty() && decoded->back() == '\0') decoded->pop_back();
            if (!decoded->empty()) tags.lyrics.push_back(std::move(*decoded));
        }
        return;
    }
    if (id == "APIC" || id == "PIC") {
        // Set even when the picture is not wanted or cannot be read, so a caller can learn that
        // one is there without the cost of copying it.
        tags.hasPicture = true;
        if (!wantPicture || tags.picture || body.size() < 5) return;
        std::string picture = handlePicture(id, body);
        // The first picture with data wins; an empty result leaves the place open for a later
        // frame.
        if (!picture.empty()) tags.picture = std::move(picture);
    }
}

bool isAsciiAlnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

// Gives the size without the ten header bytes, which parse adds. Each of the four bytes carries
// seven bits, so 00 00 02 01 is 2 * 128 + 1 = 257.
uint32_t tagSize(std::string_view header) {
    if (header.size() < 10) return 0;
    return BW::synchsafe(header, 6);
}

// Decodes a body whose first byte names the encoding. Several values, separated by NUL, are joined
// with slashes, and slashes and spaces at both ends go: "Rock", NUL, "Pop", NUL gives "Rock/Pop".
// A body that fails to decode gives "".
std::string text(std::string_view body) {
    if (body.empty()) return {};
    const uint8_t encoding = static_cast<uint8_t>(body[0]);
    const std::string_view rest = body.substr(1);
    std::optional<std::string> decoded;
    switch (encoding) {
        case 0: decoded = latin1(rest); break;
        case 1: decoded = utf16(rest, true); break;
        case 2: decoded = utf16(rest, false); break;
        default: decoded = utf8(rest); break;
    }
    if (!decoded) return {};
    std::string& s = *decoded;
    for (char& c : s)
        if (c == '\0') c = '/';
    const size_t first = s.find_first_not_of("/ ");
    if (first == std::string::npos) return {};
    const size_t last = s.find_last_not_of("/ ");
    return s.substr(first, last - first + 1);
}

void parse(std::string_view input, TagSet& tags, bool wantPicture) {
    if (input.size() <= 10 || !BW::startsWith(input, 0, "ID3")) return;
    const uint8_t version = BW::u8(input, 3);
    const uint8_t flags = BW::u8(input, 5);
    // Held to the input's length, so a tag that was cut short is still read as far as it goes.
    uint64_t end = std::min<uint64_t>(uint64_t(tagSize(input)) + 10, input.size());

    // Versions 2.2 and 2.3 unsynchronise the whole tag, including the
    // extended header; frame sizes count the restored bytes.
    std::string restored;
    std::string_view bytes = input.substr(0, end);
    if ((flags & 0x80) && version != 4) {
        restored = std::string(bytes.substr(0, 10)) + resync(bytes.substr(10));
        // From here on bytes is a view into restored, which is why that string is declared outside
        // this block and must not change while frames are read.
        bytes = restored;
        end = bytes.size();
    }

    uint64_t pos = 10;
    // In version 4 the stored size includes its own four bytes, in the others it does not: a size
    // of 6 puts the first frame at 16 in version 4 and at 20 in version 2.3.
    if ((flags & 0x40) && end > 14) {
        if (version == 4)
            pos = 10 + uint64_t(BW::synchsafe(bytes, 10));
        else
            pos = 14 + uint64_t(BW::u32be(bytes, 10));
    }
    const bool v22 = version == 2;
    const uint64_t headerLength = v22 ? 6 : 10;
    const uint64_t idLength = v22 ? 3 : 4;

    // The order of the tests matters: an extended header may put pos past the end, and the
    // unsigned end - pos would then wrap to a huge number.
    while (pos <= end && headerLength <= end - pos) {
        const std::string_view id = bytes.substr(pos, idLength);
        for (char c : id)
            if (static_cast<uint8_t>(c) >= 0x80) return;
        if (!isAsciiAlnum(id[0])) return;  // padding
        uint64_t size;
        if (v22) size = BW::u24be(bytes, pos + 3);
        else if (version == 4) size = BW::synchsafe(bytes, pos + 4);
        else size = BW::u32be(bytes, pos + 4);
        if (size == 0) return;
        const uint64_t bodyStart = pos + headerLength;
        // The loop condition guarantees that bodyStart is not past the end, so this subtraction
        // cannot wrap. A frame that runs over the end stops the walk.
        if (size > end - bodyStart) return;
        std::string_view body = bytes.substr(bodyStart, size);
        // Moved on before the flags are looked at, so that each continue below goes to the next
        // frame.
        pos = bodyStart + size;

        if (!v22) {
            // The second flag byte is the last of the ten header bytes; version 2.2 headers have
            // no flags.
            const uint8_t format = BW::u8(bytes, bodyStart - 1);
            if (version == 4) {
                if (format & 0x0C) continue;  // compressed or encrypted
                // The group byte comes before the data-length indicator, so it has to be removed
                // first.
                if (format & 0x40) body = BW::slice(body, 1, body.size());  // group identifier
                std::string unsynced;
                // Version 4 restores frame by frame, since its frame sizes count the bytes as
                // stored. Either the frame's own flag or the one for the whole tag asks for it.
                if ((format & 0x02) || (flags & 0x80)) {
                    // The data-length indicator sits before the unsynchronised data.
                    if (format & 0x01) body = BW::slice(body, 4, body.size());
                    unsynced = resync(body);
                    // Called inside this block because the body is now held by unsynced, which
                    // ends with it.
                    handle(id, unsynced, tags, wantPicture);
                    continue;
                }
                if (format & 0x01) body = BW::slice(body, 4, body.size());
            } else {
                if (format & 0xC0) continue;  // compressed or encrypted
                if (format & 0x20) body = BW::slice(body, 1, body.size());  // group identifier
            }
        }
        handle(id, body, tags, wantPicture);
    }
}

}  // namespace quavel::ID3
