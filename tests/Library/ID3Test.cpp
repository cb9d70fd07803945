// ID3v2 tags: hand-built tags for the cases no tool writes (v2.2, flags,
// sizes, padding), and tags written by mid3v2 (mutagen), read back with our
// parser and compared with what mutagen lists.

#include <gtest/gtest.h>

#include <fstream>

#include "Library/ID3.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

using namespace quavel;

namespace {

// Each byte carries seven bits with its top bit clear, highest first. 200 is 1 * 128 + 72, so it
// becomes 00 00 01 48. Bits above the 28th are dropped.
std::string synchsafe(uint32_t n) {
    return {char((n >> 21) & 0x7F), char((n >> 14) & 0x7F), char((n >> 7) & 0x7F), char(n & 0x7F)};
}
std::string be32(uint32_t n) { return {char(n >> 24), char(n >> 16), char(n >> 8), char(n)}; }

// A frame of version 3 (plain size) or 4 (synchsafe size).
std::string frame(int version, const std::string& id, const std::string& body, uint8_t format = 0) {
    // The size counts the body alone, not the ten header bytes. Of the two flag bytes that follow
    // it, the first stays zero and `format` fills the second, which is the one the flag tests set.
    return id + (version == 4 ? synchsafe(uint32_t(body.size())) : be32(uint32_t(body.size()))) + char(0) +
           char(format) + body;
}
// A version 2.2 frame header is six bytes: a three-character identifier and a plain 24-bit size,
// with no flag bytes.
std::string frame22(const std::string& id, const std::string& body) {
    const auto n = uint32_t(body.size());
    return id + std::string{char(n >> 16), char(n >> 8), char(n)} + body;
}
std::string tag(int version, const std::string& frames, uint8_t flags = 0, size_t padding = 0) {
    // Padding is part of the body, so the size in the tag header covers it along with the frames,
    // but not the ten bytes of the header itself.
    const std::string body = frames + std::string(padding, '\0');
    return std::string("ID3") + char(version) + char(0) + char(flags) + synchsafe(uint32_t(body.size())) + body;
}
// Encoding byte 0 marks ISO-8859-1. It is built with a count because a plain "\0" literal would be
// taken as an empty C string and add nothing.
std::string latin1(const std::string& s) { return std::string(1, '\0') + s; }

// Starts from a new TagSet each time, so a field that the parser does not reach still has its
// default value when a test looks at it.
TagSet parsed(const std::string& bytes, bool wantPicture = true) {
    TagSet t;
    ID3::parse(bytes, t, wantPicture);
    return t;
}

}  // namespace

TEST(ID3, TextDecoding) {
    using namespace std::string_literals;
    // The first byte of each body names the encoding: 0 ISO-8859-1, 1 UTF-16 with a byte-order
    // mark, 2 UTF-16 big-endian without one, 3 UTF-8. Values separated by NUL are joined with "/",
    // while a final NUL adds no empty value. The s suffix keeps the embedded NULs, and literals
    // are split after \xFE so that the letter behind it is not read as another hex digit.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\0A\0B"s, "A/B"},
        {"\0Value\0"s, "Value"},
        {"\0 /x/ "s, "x"},
        {"\0caf\xE9"s, "caf\xC3\xA9"},
        {"\x01\xFF\xFE" "A\0\0\0B\0"s, "A/B"},
        {"\x01\xFE\xFF\0A\0\0\xFF\xFE" "B\0"s, "A/B"},  // second value's own byte-order mark
        {"\x02\0A\0B"s, "AB"},
        {"\x03\xC3\xA9t\xC3\xA9"s, "\xC3\xA9t\xC3\xA9"},
        {"\x03\xC3"s, ""},           // broken UTF-8
        {"\x01\xFF\xFE" "A"s, ""},   // odd UTF-16 length
        {"\x01\xFF\xFE\x00\xD8"s, ""},  // lone surrogate
        {""s, ""},
    };
    for (const auto& [body, text] : cases) EXPECT_EQ(ID3::text(body), text);
}

TEST(ID3, FramesOfEachVersion) {
    // TPE1 needs its explicit length of 3, or the string would end at the NUL between the two
    // artists.
    const std::string v23 = tag(3, frame(3, "TIT2", latin1("T")) + frame(3, "TPE1", latin1(std::string("A\0B", 3))) +
                                       frame(3, "TPE2", latin1("AA")) + frame(3, "TALB", latin1("Al")) +
                                       frame(3, "TCON", latin1("(17)Rock")) + frame(3, "TYER", latin1("1987")) +
                                       frame(3, "TDRC", latin1("1990")) + frame(3, "TORY", latin1("1969")) +
                                       frame(3, "TRCK", latin1("3/12")) + frame(3, "TPOS", latin1("2/2")));
    TagSet t = parsed(v23);
    EXPECT_EQ(t.title, "T");
    EXPECT_EQ(t.artist, "A/B");
    EXPECT_EQ(t.albumArtist, "AA");
    EXPECT_EQ(t.album, "Al");
    EXPECT_EQ(t.genre, "Rock");
    // The tag holds two years: TYER with 1987 and, after it, TDRC with 1990. The one from TYER has
    // to come out.
    EXPECT_EQ(t.year, 1987);
    EXPECT_EQ(t.originalYear, 1969);
    // Only the number before the slash counts, so "3/12" gives 3.
    EXPECT_EQ(t.track, 3);
    EXPECT_EQ(t.disc, 2);

    // PIC differs from the later APIC: after the encoding byte comes a three-letter format instead
    // of a NUL-terminated MIME type, then the picture type, the description with its NUL, and the
    // data.
    const std::string v22 = tag(2, frame22("TT2", latin1("T2")) + frame22("TP1", latin1("P")) +
                                       frame22("TAL", latin1("L")) + frame22("TRK", latin1("9")) +
                                       frame22("PIC", std::string("\0JPG\x03", 5) + "desc" + '\0' + "IMG"));
    t = parsed(v22);
    EXPECT_EQ(t.title, "T2");
    EXPECT_EQ(t.artist, "P");
    EXPECT_EQ(t.album, "L");
    EXPECT_EQ(t.track, 9);
    EXPECT_EQ(t.picture, std::optional<std::string>("IMG"));
}

TEST(ID3, GenresAndUserFrames) {
    // The number in parentheses is dropped and not looked up, so "(17)" alone leaves the genre
    // empty. Without a closing parenthesis the value is kept as plain text.
    const std::vector<std::pair<std::string, std::string>> genres = {
        {"(17)Rock", "Rock"}, {"(17)", ""}, {"Rock", "Rock"}, {"(x", "(x"}};
    for (const auto& [value, genre] : genres) EXPECT_EQ(parsed(tag(3, frame(3, "TCON", latin1(value)))).genre, genre);

    using namespace std::string_literals;
    TagSet t = parsed(tag(4, frame(4, "TXXX", latin1("REPLAYGAIN_TRACK_GAIN\0-6.50 dB"s)) +
                                 frame(4, "TXXX", latin1("\0-1 dB"s)) +  // no description: ignored
                                 frame(4, "TXXX", latin1("ALBUM ARTIST\0Band"s)) +
                                 frame(4, "TXXX", latin1("REPLAYGAIN_ALBUM_GAIN\0-3,20 dB"s))));
    // The frame without a description comes later with -1 dB, so it would show here if it were
    // taken for the track gain.
    EXPECT_EQ(t.rgTrack, std::optional<double>(-6.5));
    // A decimal comma is accepted as well as a point: "-3,20 dB" reads as -3.2.
    EXPECT_EQ(t.rgAlbum, std::optional<double>(-3.2));
    EXPECT_EQ(t.albumArtist, "Band");
}

TEST(ID3, FrameSizesPerVersion) {
    // Four size bytes 00 00 01 48: 328 as plain big-endian (2.3), 200 as synchsafe (2.4).
    const std::string body = latin1(std::string(199, 'x'));  // 200 bytes
    // 0x148 is 256 + 72 = 328: the encoding byte, 199 x and 128 y. Reading the size as synchsafe
    // would end the title after the last x.
    std::string f23 = "TIT2" + std::string("\0\0\x01\x48", 4) + std::string(2, '\0') + body + std::string(128, 'y');
    EXPECT_EQ(parsed(tag(3, f23)).title, std::string(199, 'x') + std::string(128, 'y'));
    // Here the same bytes mean 1 * 128 + 72 = 200, exactly the body. Read as 328, the frame would
    // reach past the end of the tag.
    std::string f24 = "TIT2" + std::string("\0\0\x01\x48", 4) + std::string(2, '\0') + body;
    EXPECT_EQ(parsed(tag(4, f24)).title, std::string(199, 'x'));
}

TEST(ID3, StopsAtPaddingAndBadFrames) {
    const std::string good = frame(3, "TIT2", latin1("T"));
    EXPECT_EQ(parsed(tag(3, good + frame(3, "TPE1", latin1("A")), 0, 64)).artist, "A");
    // The second frame lies behind the tag's declared size, which ends with the 64 bytes of
    // padding, so it must not be read.
    EXPECT_EQ(parsed(tag(3, good, 0, 64) + frame(3, "TPE1", latin1("late"))).artist, "");
    // Zero size, a size past the end and a non-ASCII identifier stop the walk.
    EXPECT_EQ(parsed(tag(3, good + "TALB" + be32(0) + "\0\0" + frame(3, "TPE1", latin1("A")))).artist, "");
    EXPECT_EQ(parsed(tag(3, good + "TPE1" + be32(0xFFFFFFF0) + "\0\0" + "x")).title, "T");
    EXPECT_EQ(parsed(tag(3, good + "T\xC9T2" + be32(2) + "\0\0" + latin1("A"))).title, "T");
    // Too short or unmarked input.
    EXPECT_EQ(parsed("ID3").title, "");
    // Only the three marker bytes differ from a tag that parses; everything after them is left as
    // it was.
    EXPECT_EQ(parsed("XYZ" + tag(3, good).substr(3)).title, "");
}

TEST(ID3, ExtendedHeaders) {
    const std::string frames = frame(3, "TIT2", latin1("T"));
    // Ten bytes in all, four of size and the six it counts. Taking the size as inclusive would
    // start the frame walk four bytes too early, on zeros.
    const std::string ext23 = be32(6) + std::string(6, '\0');   // size excludes itself
    EXPECT_EQ(parsed(tag(3, ext23 + frames, 0x40)).title, "T");
    // Six bytes in all, the four of the size included. Taking the size as exclusive would skip
    // four bytes more and lose the identifier of TIT2.
    const std::string ext24 = synchsafe(6) + std::string(2, '\x01');  // size includes itself
    EXPECT_EQ(parsed(tag(4, ext24 + frame(4, "TIT2", latin1("T")), 0x40)).title, "T");
}

TEST(ID3, FrameFlags) {
    using namespace std::string_literals;
    // 2.3: compressed and encrypted frames are skipped; a group byte is stripped.
    EXPECT_EQ(parsed(tag(3, frame(3, "TIT2", "garbage", 0x80) + frame(3, "TIT2", latin1("ok")))).title, "ok");
    // The second TIT2 shows that a skipped frame is stepped over by its size and does not end the
    // walk.
    EXPECT_EQ(parsed(tag(3, frame(3, "TIT2", "garbage", 0x40) + frame(3, "TIT2", latin1("ok")))).title, "ok");
    // The group byte stands in front of the encoding byte. Left in place, the 05 would be taken
    // for the text encoding.
    EXPECT_EQ(parsed(tag(3, frame(3, "TIT2", "\x05" + latin1("grp"), 0x20))).title, "grp");
    // 2.4: compressed (0x08) / encrypted (0x04) skipped, data-length indicator stripped.
    EXPECT_EQ(parsed(tag(4, frame(4, "TIT2", "x", 0x08) + frame(4, "TIT2", latin1("ok")))).title, "ok");
    EXPECT_EQ(parsed(tag(4, frame(4, "TIT2", "x", 0x04) + frame(4, "TIT2", latin1("ok")))).title, "ok");
    // The indicator is four synchsafe bytes in front of the body. Its value 4 is the encoding byte
    // plus the three letters.
    EXPECT_EQ(parsed(tag(4, frame(4, "TIT2", synchsafe(4) + latin1("len"), 0x01))).title, "len");
    // 2.4 frame unsynchronisation: FF 00 -> FF in the body.
    EXPECT_EQ(parsed(tag(4, frame(4, "APIC", "\0image/jpeg\0\x03\0"s + "\xFF\x00\xE0"s, 0x02))).picture,
              std::optional<std::string>("\xFF\xE0"s));
    // 0x03 sets both flags, so the four indicator bytes have to go and FF 00 E0 has to become FF
    // E0 in the same frame.
    EXPECT_EQ(parsed(tag(4, frame(4, "APIC", synchsafe(2) + "\0image/jpeg\0\x03\0"s + "\xFF\x00\xE0"s, 0x03))).picture,
              std::optional<std::string>("\xFF\xE0"s));
}

TEST(ID3, TagUnsynchronisationOf23) {
    using namespace std::string_literals;
    // The frame size counts the restored bytes; the stored body has one stuffed zero.
    const std::string restored = "\0image/png\0\x03\0"s + "\xFF\xE0"s;
    const std::string stored = "\0image/png\0\x03\0"s + "\xFF\x00\xE0"s;
    const std::string f = "APIC" + be32(uint32_t(restored.size())) + "\0\0"s + stored + frame(3, "TIT2", latin1("T"));
    const TagSet t = parsed(tag(3, f, 0x80));
    EXPECT_EQ(t.picture, std::optional<std::string>("\xFF\xE0"s));
    // Found only if the walk lands exactly on the frame after the picture.
    EXPECT_EQ(t.title, "T");
}

TEST(ID3, PictureFrames) {
    using namespace std::string_literals;
    // Back cover first: the first frame wins whatever its type.
    const std::string back = frame(3, "APIC", "\0image/png\0\x04" "back\0"s + "BACK");
    // The literal is split after \x03 because the f of "front" is a hex digit and would join the
    // escape.
    const std::string front = frame(3, "APIC", "\0image/png\0\x03" "front\0"s + "FRONT");
    TagSet t = parsed(tag(3, back + front));
    EXPECT_EQ(t.picture, std::optional<std::string>("BACK"));
    EXPECT_TRUE(t.hasPicture);
    // Without wantPicture the bytes are left out, but hasPicture must still say that the tag has
    // one.
    t = parsed(tag(3, back + front), false);
    EXPECT_FALSE(t.picture);
    EXPECT_TRUE(t.hasPicture);
    // UTF-16 description ends at an aligned pair of NULs.
    t = parsed(tag(3, frame(3, "APIC", "\x01image/png\0\x03\xFF\xFE" "d\0\0\0"s + "\0DATA"s)));
    // After the byte-order mark come 64 00 00 00 00 and then DATA. The first two adjacent NULs
    // straddle two UTF-16 units; ending there would leave an extra NUL in front of the data. The
    // aligned pair ends one byte later, and the last NUL belongs to the picture.
    EXPECT_EQ(t.picture, std::optional<std::string>("\0DATA"s));
    // No data after the description: flag only.
    t = parsed(tag(3, frame(3, "APIC", "\0image/png\0\x03" "desc\0"s)));
    EXPECT_TRUE(t.hasPicture);
    EXPECT_FALSE(t.picture);
}

TEST(ID3, TruncatedTagsAreReadUpToTheCut) {
    using namespace std::string_literals;
    const std::string full = tag(4, frame(4, "TIT2", latin1("Title")) + frame(4, "TPE1", latin1("Artist")) +
                                        frame(4, "APIC", "\0image/png\0\x03\0"s + std::string(100, 'p')));
    // Runs through every length from empty to complete. The header goes on stating the full size,
    // so the parser has to limit itself by the bytes it was given as well.
    for (size_t cut = 0; cut <= full.size(); ++cut) {
        const TagSet t = parsed(full.substr(0, cut));
        // Each frame is either read whole or not at all.
        EXPECT_TRUE(t.title.empty() || t.title == "Title") << cut;
        EXPECT_TRUE(t.artist.empty() || t.artist == "Artist") << cut;
        EXPECT_TRUE(!t.picture || t.picture->size() == 100) << cut;
    }
}

TEST(ID3, TagsWrittenByMutagenReadAlike) {
    {  // mid3v2 writes version 2.4
        const std::string dir = test::makeTempDir("id3");
        const std::string file = dir + "/t.mp3";
        const std::string cover = dir + "/cover.png";
        // The temporary stream is closed at the end of the statement, so the tool finds the
        // complete file. The zeros give it something to put the tag in front of.
        std::ofstream(file, std::ios::binary) << std::string(512, '\0');
        // Nothing decodes the picture. The long run of FF bytes must come back unchanged, whatever
        // the tag does with such bytes.
        std::ofstream(cover, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) + std::string(3000, '\xFF');
        auto r = test::runTool("mid3v2", {"-t", "Título ñ", "-a", "Artist", "-A",
                                          "Album", "-g", "Jazz", "-y", "2001", "-T", "4/9", "--TPOS", "1/2",
                                          "--TPE2", "Band", "--TXXX", "REPLAYGAIN_TRACK_GAIN:-7.03 dB",
                                          "--picture", cover + ":cover:3:image/png", file});
        // Stops here when the tool fails, since the file would then have no tag to compare.
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        const TagSet t = parsed(bytes.substr(0, ID3::tagSize(bytes) + 10));
        // Mutagen's own listing is the reference for each field.
        const auto listing = test::runTool("mid3v2", {"-l", file});
        ASSERT_EQ(listing.exitCode, 0);
        EXPECT_NE(listing.out.find("TIT2=" + t.title), std::string::npos) << listing.out;
        EXPECT_NE(listing.out.find("TPE1=" + t.artist), std::string::npos);
        EXPECT_NE(listing.out.find("TALB=" + t.album), std::string::npos);
        EXPECT_NE(listing.out.find("TPE2=" + t.albumArtist), std::string::npos);
        EXPECT_NE(listing.out.find("TCON=" + t.genre), std::string::npos);
        // From here on the values are compared with those handed to mid3v2 above. The non-ASCII
        // title also checks the text encoding that mutagen chose.
        EXPECT_EQ(t.title, "Título ñ");
        EXPECT_EQ(t.year, 2001);
        EXPECT_EQ(t.track, 4);
        EXPECT_EQ(t.disc, 1);
        EXPECT_EQ(t.rgTrack, std::optional<double>(-7.03));
        std::ifstream c(cover, std::ios::binary);
        EXPECT_EQ(t.picture, std::optional<std::string>(std::string((std::istreambuf_iterator<char>(c)), {})));
    }
}
