// The FLAC tag writer against flac and metaflac: the rewritten file decodes
// and verifies, its audio bytes and MD5 are unchanged, its blocks are in the
// expected order; damaged and hostile files are refused without harm, and a
// failure at any step of the write leaves the original byte for byte.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <random>
#include <sstream>

#include "Library/FlacComments.h"
#include "Platform/ReadOnlyFile.h"
#include "Tags/FLACWriteError.h"
#include "Tags/FLACWriter.h"
#include "Tags/FlacFixtures.h"
#include "Tags/TagFileOps.h"
#include "support/AudioFixtures.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnvironment.h"
#include "support/Tools.h"

namespace quavel {
namespace {

using test::readFile;
using test::writeFile;
using Kind = FLACWriteError::Kind;

// Reads the tags with metaflac and not with the writer's own reader, so a mistake shared by
// reading and writing cannot cancel itself out. The lines keep the order in the file.
std::vector<std::string> exportedTags(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(test::runTool("metaflac", {"--export-tags-to=-", path}).out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct FLACWriterTest : ::testing::Test {
    // A fresh directory for each test, so leftovers(dir) reports only files that this test caused.
    std::string dir = test::makeTempDir("flacwriter");
};

TEST_F(FLACWriterTest, UpdateKeepsAudioAndOtherBlocksAndVerifies) {
    // Two artists under different spellings of the key, to show that a single change replaces
    // both.
    const std::string flac = test::makeTaggedFlac(dir, "a.flac", {"TITLE=Uno", "Artist=a", "artist=b", "GENRE=Jazz"});
    const std::string before = readFile(flac);
    const auto layoutBefore = FlacComments::layout(*ReadOnlyFile::open(flac));
    const std::string md5 = test::audioMd5(flac);

    // One change of each kind: a key that exists, one that is new, and nullopt, which removes the
    // key.
    FLACWriter::updateTags(flac, {{"ARTIST", "Nadie"}, {"ALBUM", "Álbum"}, {"GENRE", std::nullopt}});

    // Untouched entries keep their place at the front. Changed and new ones follow sorted by key,
    // so ALBUM precedes ARTIST although it was given second.
    EXPECT_EQ(exportedTags(flac), (std::vector<std::string>{"TITLE=Uno", "ALBUM=Álbum", "ARTIST=Nadie"}));
    EXPECT_TRUE(test::runOk("flac", {"-t", "-s", flac}));
    EXPECT_EQ(test::audioMd5(flac), md5);
    const auto blocks = test::listedBlocks(flac);
    ASSERT_GE(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].first, "STREAMINFO");
    EXPECT_EQ(blocks[1].first, "VORBIS_COMMENT");
    EXPECT_EQ(blocks[2].first, "SEEKTABLE");
    EXPECT_EQ(blocks[3].first, "PICTURE");
    EXPECT_EQ(blocks.back(), (std::pair<std::string, uint64_t>{"PADDING", 8192}));
    EXPECT_EQ(blocks.size(), 5u);  // both old paddings gone, one new
    // The audio region is byte for byte the old one, and the vendor string stays.
    const std::string after = readFile(flac);
    const auto layoutAfter = FlacComments::layout(*ReadOnlyFile::open(flac));
    // The metadata changes size, so the audio starts at a different offset in each file. Each copy
    // is cut at its own offset before the two are compared.
    EXPECT_EQ(after.substr(layoutAfter.audioOffset), before.substr(layoutBefore.audioOffset));
    EXPECT_NE(test::runTool("metaflac", {"--show-vendor-tag", flac}).out.find("reference libFLAC"), std::string::npos);
    EXPECT_TRUE(test::leftovers(dir).empty());

    // The same list comes back through replace, entry for entry.
    const auto list = FLACWriter::readComments(flac);
    FLACWriter::replaceComments(flac, {});
    EXPECT_TRUE(FLACWriter::readComments(flac).empty());
    FLACWriter::replaceComments(flac, list);
    EXPECT_EQ(FLACWriter::readComments(flac), list);
    EXPECT_TRUE(test::runOk("flac", {"-t", "-s", flac}));
}

TEST(FLACWriterUpdate, TransformTable) {
    using C = FLACWriter::Comments;
    // Keys match whatever their case. The old entries of a changed key go, and its new value is
    // added at the end under an upper-case key, so DATE moves behind TITLE instead of being
    // replaced in place. An empty value removes the key just as nullopt does. An entry without an
    // equals sign belongs to no key and stays.
    struct Case {
        C current;
        FLACWriter::TagChanges set;
        C expected;
    } cases[] = {
        {{"ARTIST=a", "Artist=b", "TITLE=t", "artist=c"}, {{"ARTIST", std::nullopt}}, {"TITLE=t"}},
        {{"ARTIST=a"}, {{"ARTIST", ""}}, {}},
        {{"TITLE=t", "noequals"}, {{"genre", "Rock"}, {"ALBUM", "X"}}, {"TITLE=t", "noequals", "ALBUM=X", "GENRE=Rock"}},
        {{"DATE=1999", "TITLE=t"}, {{"DATE", "2001"}}, {"TITLE=t", "DATE=2001"}},
        {{"a=1"}, {}, {"a=1"}},
    };
    for (const auto& c : cases) EXPECT_EQ(FLACWriter::applyUpdate(c.current, c.set), c.expected);
    // A Vorbis comment key may use the ASCII characters from space to }, except the equals sign
    // that ends it. The tilde is the first character past that range, and the line feed lies below
    // it.
    for (const char* bad : {"", "A=B", "A\nB", "A~"})
        EXPECT_THROW(FLACWriter::applyUpdate({}, {{bad, "x"}}), std::invalid_argument) << bad;
}

TEST_F(FLACWriterTest, Id3PrefixTrailingBytesAndFilesWithoutComments) {
    // An ID3v2 tag with a footer in front, an ID3v1 tag after the frames, no comment block.
    std::string id3 = std::string("ID3\x04\x00\x10\x00\x00\x00\x05", 10) + "abcde" + std::string("3DI\x04\x00\x10\x00\x00\x00\x05", 10);
    // An ID3v1 tag is exactly 128 bytes: the 3 of "TAG" and 125 more.
    const std::string tail = "TAG" + std::string(125, 'z');
    const std::string path = dir + "/id3.flac";
    const std::string app = test::flacBlock(2, "QVLTdata");
    writeFile(path, id3 + test::flacBytes({app, test::flacBlock(1, std::string(10, '\0'), true)}, "FRAMES" + tail));
    EXPECT_TRUE(FLACWriter::readComments(path).empty());
    FLACWriter::updateTags(path, {{"TITLE", "x"}});
    const std::string after = readFile(path);
    ASSERT_EQ(after.substr(0, id3.size()), id3);
    EXPECT_EQ(after.substr(id3.size(), 4), "fLaC");
    // 6 is the length of "FRAMES". The frames and the tag behind them must still close the file.
    EXPECT_EQ(after.substr(after.size() - tail.size() - 6), "FRAMES" + tail);
    const auto layout = FlacComments::layout(*ReadOnlyFile::open(path));
    // STREAMINFO, the new comment block, the application block and the padding. The comment block
    // goes directly behind STREAMINFO, and the old 10-byte padding is replaced by one of 8192
    // bytes.
    ASSERT_EQ(layout.blocks.size(), 4u);
    EXPECT_EQ(layout.blocks[1].type, 4);
    EXPECT_EQ(layout.blocks[2].type, 2);
    EXPECT_EQ(layout.blocks[3].type, 1);
    EXPECT_EQ(layout.blocks[3].length, 8192u);
    const auto body = after.substr(layout.blocks[1].bodyAt, layout.blocks[1].length);
    const auto comments = FlacComments::comments(body);
    // There was no comment block to take a vendor string from, so the writer puts in its own.
    EXPECT_EQ(comments.vendor, "Quavel (Tolvane Software)");
    EXPECT_EQ(comments.entries, std::vector<std::string>{"TITLE=x"});
}

// Files the writer must refuse, each left exactly as it was.
TEST_F(FLACWriterTest, HostileFilesAreRefusedWithoutHarm) {
    const std::string tags = test::flacBlock(4, test::commentBody("v", {"A=1"}));
    std::string thousand;  // with STREAMINFO and a last block: 1001 blocks
    for (int i = 0; i < 999; ++i) thousand += test::flacBlock(2, "APPL");
    // A vendor of one byte, then an entry count of 0xFFFFFFFF, then a single real entry, "A=1".
    // The numbers are little-endian, as Vorbis comments require.
    const std::string hugeCount = std::string("\x01\0\0\0v\xff\xff\xff\xff", 9) + std::string("\x03\0\0\0A=1", 7);
    // The limit is 1000 blocks. The case that starts from thousand.substr(8) drops one application
    // block, 4 bytes of header and 4 of body, and so has exactly 1000: it can be read, but the
    // comment block that an update must add goes over the limit. In "body past the end", 0x86
    // marks a last block of type 6 that claims 4096 bytes where three follow.
    struct Case {
        const char* name;
        std::string bytes;
        Kind kind;
        std::string detail;
        // Reading is more lenient than writing. A count too high, text that is not UTF-8 or a
        // second comment block still gives an answer, whereas an update refuses them, since it
        // would have to write back a list it could not fully read.
        bool readable;  // readComments still answers
    } cases[] = {
        {"not flac", "RIFF....WAVE", Kind::notFLAC, "", false},
        {"short", "fL", Kind::notFLAC, "", false},
        {"header cut", "fLaC" + test::flacBlock(0, std::string(34, 'x')) + "\x04\x00", Kind::corrupt, "cabecera de bloque", false},
        {"body past the end", "fLaC" + test::flacBlock(0, std::string(34, 'x')) + std::string("\x86\x00\x10\x00" "abc", 7), Kind::corrupt, "bloque 6", false},
        {"1001 blocks", test::flacBytes({thousand, test::flacBlock(1, "", true)}), Kind::corrupt, "demasiados bloques", false},
        {"no streaminfo", "fLaC" + test::flacBlock(4, test::commentBody("v", {}), true), Kind::corrupt, "falta STREAMINFO", false},
        {"1000 blocks, one more on write", test::flacBytes({thousand.substr(8), test::flacBlock(2, "APPL", true)}), Kind::corrupt, "demasiados bloques", true},
        {"count beyond the body", test::flacBytes({test::flacBlock(4, hugeCount, true)}), Kind::corrupt, "comentarios dañados", true},
        {"entry not UTF-8", test::flacBytes({test::flacBlock(4, test::commentBody("v", {"A=1", "B=\xff"}), true)}), Kind::corrupt, "comentarios dañados", true},
        {"two comment blocks", test::flacBytes({tags, test::flacBlock(4, test::commentBody("v", {"B=2"}), true)}), Kind::corrupt, "más de un bloque de comentarios", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/hostile.flac";
        writeFile(path, c.bytes);
        try {
            FLACWriter::updateTags(path, {{"TITLE", "x"}});
            ADD_FAILURE() << "written";
        } catch (const FLACWriteError& e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_EQ(e.detail(), c.detail);
        }
        // Run after the refusal, together with the search for leftovers: neither the file nor its
        // directory may show that a write was tried.
        EXPECT_EQ(readFile(path), c.bytes);
        EXPECT_TRUE(test::leftovers(dir).empty());
        if (c.readable)
            EXPECT_NO_THROW(FLACWriter::readComments(path));
        else
            EXPECT_THROW(FLACWriter::readComments(path), FLACWriteError);
    }
    // A vendor length past the body: its bytes are not read as entries.
    const auto cut = FlacComments::comments(std::string("\xff\0\0\0\x01\0\0\0\x03\0\0\0A=1", 15));
    EXPECT_TRUE(cut.entries.empty());
    EXPECT_TRUE(cut.cutShort);
    // The count is bounded by the body: one entry read, not four billion.
    writeFile(dir + "/count.flac", test::flacBytes({test::flacBlock(4, hugeCount, true)}));
    EXPECT_EQ(FLACWriter::readComments(dir + "/count.flac"), std::vector<std::string>{"A=1"});
    EXPECT_THROW(FLACWriter::readComments(dir + "/missing.flac"), std::exception);
}

// Random damage to a small file with every kind of block: the writer reads
// or refuses it, and whatever it writes reads back with the same audio.
TEST_F(FLACWriterTest, DamagedFilesNeverMakeABrokenFile) {
    const std::string good = test::flacBytes({test::flacBlock(3, std::string(18, '\x01')),
                                              test::flacBlock(4, test::commentBody("v", {"TITLE=a", "ARTIST=b"})),
                                              test::flacBlock(6, std::string(40, 'p')), test::flacBlock(1, std::string(16, '\0'), true)},
                                             "FRAMES-AND-MORE");
    // A fixed seed, so a round that fails does so again on the next run.
    std::mt19937 random(40);
    const std::string path = dir + "/fuzz.flac";
    int written = 0;
    for (int round = 0; round < 200; ++round) {
        std::string bytes = good;
        // Overwrites one to three bytes, anywhere in the file, header and audio included.
        for (int n = 1 + int(random() % 3); n > 0; --n) bytes[random() % bytes.size()] = char(random());
        // About one round in four also cuts the file short, at a length from zero to one byte less
        // than before.
        if (random() % 4 == 0) bytes.resize(random() % bytes.size());
        ::unlink(path.c_str());  // a new file: truncating one makes the file system flush it
        writeFile(path, bytes);
        try {
            FLACWriter::readComments(path);
            FLACWriter::updateTags(path, {{"TITLE", "x"}});
        } catch (const FLACWriteError&) {
            // The refusal may come from the read or from the update; in both cases the damaged
            // bytes must be as they were.
            EXPECT_EQ(readFile(path), bytes);
            continue;
        }
        ++written;
        // Taken after the update, so this offset belongs to the rewritten file.
        const auto before = FlacComments::layout(*ReadOnlyFile::open(path));
        const std::string after = readFile(path);
        // Damage can shift where the audio begins, so the old start is not assumed. The length of
        // the audio in the new file is counted back from the end of the damaged one: with 15 bytes
        // of audio, the last 15 bytes of each are compared.
        EXPECT_EQ(after.substr(before.audioOffset), bytes.substr(bytes.size() - (after.size() - before.audioOffset)));
    }
    // If every round were refused, the comparison above would never run and the test would prove
    // nothing.
    EXPECT_GT(written, 0);
    EXPECT_TRUE(test::leftovers(dir).empty());
}

// Fails one named call; every other call is the real one.
struct FailingOps : TagFileOps {
    std::string failing;
    int error = EIO;
    // Shows that the chosen call was reached. Without it, a step the writer no longer makes, or an
    // error from elsewhere, would look like a passed case.
    bool hit = false;
    // Sets errno as the real call would on failure, because the caller builds its message from it.
    bool fail(const char* name) {
        if (failing != name) return false;
        hit = true;
        errno = error;
        return true;
    }
    int createExclusive(const std::string& p, mode_t m) override { return fail("create") ? -1 : TagFileOps::createExclusive(p, m); }
    ssize_t readAt(int fd, char* b, size_t n, off_t o) override { return fail("read") ? -1 : TagFileOps::readAt(fd, b, n, o); }
    bool writeAll(int fd, std::string_view b) override { return fail("write") ? false : TagFileOps::writeAll(fd, b); }
    int fchmod(int fd, mode_t m) override { return fail("fchmod") ? -1 : TagFileOps::fchmod(fd, m); }
    int fsync(int fd) override { return fail("fsync") ? -1 : TagFileOps::fsync(fd); }
    // The descriptor is really closed before the failure is reported, so the test leaks none.
    // errno is set afterwards and cannot be overwritten by the real call.
    int close(int fd) override {
        const int rc = TagFileOps::close(fd);
        return fail("close") ? -1 : rc;
    }
    int stat(const std::string& p, struct stat* st) override { return fail("stat") ? -1 : TagFileOps::stat(p, st); }
    int rename(const std::string& a, const std::string& b) override { return fail("rename") ? -1 : TagFileOps::rename(a, b); }
};

TEST_F(FLACWriterTest, AFailureAtAnyStepLeavesTheOriginal) {
    const std::string flac = test::makeTaggedFlac(dir, "f.flac", {"TITLE=Uno"}, 4410);
    ::chmod(flac.c_str(), 0640);
    const std::string before = readFile(flac);
    // These are the names used by the eight overrides in FailingOps. An override added there needs
    // its name here to be tested.
    for (const std::string step : {"create", "read", "write", "fchmod", "fsync", "close", "stat", "rename"}) {
        SCOPED_TRACE(step);
        FailingOps ops;
        ops.failing = step;
        try {
            FLACWriter::updateTags(flac, {{"TITLE", "Dos"}}, &ops);
            ADD_FAILURE() << "written";
        } catch (const FLACWriteError& e) {
            // Whichever call fails, the caller sees the same kind of error.
            EXPECT_EQ(e.kind(), Kind::io);
        }
        EXPECT_TRUE(ops.hit);
        EXPECT_EQ(readFile(flac), before);
        EXPECT_TRUE(test::leftovers(dir).empty());
    }
    // With nothing failing, the same call writes, and the file keeps its mode.
    FailingOps none;
    FLACWriter::updateTags(flac, {{"TITLE", "Dos"}}, &none);
    EXPECT_EQ(exportedTags(flac), std::vector<std::string>{"TITLE=Dos"});
    struct stat st {};
    ::stat(flac.c_str(), &st);
    // The mask drops the file type bits. 0640 has to be carried over on purpose, since the rename
    // puts a newly created file in place of the old one.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Why a write failed reads in the session's language, not in the C library's English.
TEST_F(FLACWriterTest, AFailedCallIsToldInTheSessionLanguage) {
    const std::string flac = test::makeTaggedFlac(dir, "p.flac", {"TITLE=Uno"}, 4410);
    for (const auto& [language, text] : std::vector<std::pair<std::string, std::string>>{
             {"es", "No se pudo escribir: Operación no permitida"}, {"en", "Could not write: Operation not permitted"}}) {
        test::ScopedLanguage session(language);
        FailingOps ops;
        ops.failing = "fchmod";  // a file owned by someone else
        // EPERM in place of the default EIO, to match the text expected in both languages.
        ops.error = EPERM;
        try {
            FLACWriter::updateTags(flac, {{"TITLE", "Dos"}}, &ops);
            ADD_FAILURE() << "written";
        } catch (const FLACWriteError& e) {
            EXPECT_EQ(std::string(e.what()), text);
        }
    }
}

TEST_F(FLACWriterTest, LeftoversGoLinksStayAndDryRunsWriteNothing) {
    const std::string flac = test::makeTaggedFlac(dir, "l.flac", {"TITLE=Uno"}, 4410);
    writeFile(dir + "/.l.flac.quavel-tmp", "old");
    // Both forms of temporary name, with and without a suffix, are cleared by the next update of
    // the same track.
    writeFile(dir + "/.l.flac.quavel-tmp-abc123", "old");
    // The target is relative, so it is resolved from the directory of the link and not from the
    // working directory.
    ASSERT_EQ(::symlink("l.flac", (dir + "/link.flac").c_str()), 0);
    const std::string before = readFile(flac);
    EXPECT_EQ(FLACWriter::readComments(dir + "/link.flac"), std::vector<std::string>{"TITLE=Uno"});
    EXPECT_EQ(readFile(flac), before);
    EXPECT_EQ(test::leftovers(dir).size(), 2u);  // a read removes nothing

    FLACWriter::updateTags(dir + "/link.flac", {{"TITLE", "Dos"}});
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it. A rename onto the path as given
    // would have replaced the link with a regular file, so the update has to work on the target.
    ASSERT_EQ(::lstat((dir + "/link.flac").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(exportedTags(flac), std::vector<std::string>{"TITLE=Dos"});
    EXPECT_TRUE(test::leftovers(dir).empty());
}

// A write killed halfway leaves a copy of the track beside it; the next
// start removes it, and only it.
TEST_F(FLACWriterTest, AKilledWriteLeavesNothingOnceTheProgramStartsAgain) {
    FLACWriter::setPendingNote(dir + "/pending");
    const std::string flac = test::makeTaggedFlac(dir, "k.flac", {"TITLE=Uno"}, 44100);
    const std::string before = readFile(flac);
    // Writes the data for real and then ends its own process. SIGKILL cannot be caught, so no
    // destructor or error path gets to delete the copy.
    struct KilledOps : TagFileOps {
        bool writeAll(int fd, std::string_view b) override {
            TagFileOps::writeAll(fd, b);
            ::kill(::getpid(), SIGKILL);
            return false;
        }
    };
    // Only the child is killed. It inherits the note path set above, and the note it leaves on
    // disk is what the parent works from.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // If the update returns after all, _exit stops the child before it can run the rest of the
    // tests. It then ends without a signal, and the WIFSIGNALED check fails.
    if (child == 0) {
        KilledOps ops;
        FLACWriter::updateTags(flac, {{"TITLE", "Dos"}}, &ops);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(test::leftovers(dir).size(), 1u) << "the kill left the copy";
    // This name fits the writer's pattern, but no note mentions it, so the pattern alone must not
    // be enough for removal.
    writeFile(dir + "/.k.flac.quavel-tmp-mine00", "not the writer's note");

    EXPECT_EQ(FLACWriter::removeInterrupted(), 1);
    EXPECT_EQ(test::leftovers(dir), std::vector<std::string>{".k.flac.quavel-tmp-mine00"})
        << "only the noted copy goes";
    EXPECT_EQ(readFile(flac), before);
    // The first call used up the note, so a second finds nothing to do.
    EXPECT_EQ(FLACWriter::removeInterrupted(), 0);
    // A note that names anything but a copy of the writer's removes nothing.
    writeFile(dir + "/pending", flac);
    EXPECT_EQ(FLACWriter::removeInterrupted(), 0);
    EXPECT_EQ(readFile(flac), before);
    // The note path belongs to the class and not to an object, so it would carry over into later
    // tests.
    FLACWriter::setPendingNote("");
}

// Vorbis comments are UTF-8 text: a value that is not, or holds a NUL, is
// refused with the key named before the file is opened.
TEST_F(FLACWriterTest, ValuesThatAreNotUtf8TextAreRefused) {
    const std::string flac = test::makeTaggedFlac(dir, "v.flac", {"TITLE=Uno"}, 4410);
    const std::string before = readFile(flac);
    // A lone Latin-1 byte, a NUL inside the text, kept by the explicit length 3, and a lead byte,
    // C3, followed by 28, which is not a continuation byte.
    for (const std::string& value : {std::string("Caf\xe9"), std::string("a\0b", 3), std::string("\xc3\x28")}) {
        try {
            // ALBUM is fine, and yet nothing is written: one bad value refuses the whole call, and
            // the message names the key at fault.
            FLACWriter::updateTags(flac, {{"ALBUM", "Bien"}, {"TITLE", value}});
            ADD_FAILURE() << "written";
        } catch (const FLACWriteError& e) {
            EXPECT_EQ(e.kind(), Kind::badValue);
            EXPECT_STREQ(e.what(), "El valor de TITLE no se puede guardar: las etiquetas FLAC son texto UTF-8 sin "
                                   "caracteres nulos.");
        }
        EXPECT_EQ(readFile(flac), before);
    }
}

// The detail follows the fixed text after a colon; notFLAC takes none and has a sentence of its
// own.
TEST(FLACWriteErrorText, DescriptionsCarryTheDetail) {
    EXPECT_STREQ(FLACWriteError::corrupt("bloque 3").what(), "FLAC dañado: bloque 3");
    EXPECT_STREQ(FLACWriteError::io("tamaño inesperado").what(), "No se pudo escribir: tamaño inesperado");
    EXPECT_STREQ(FLACWriteError::notFLAC().what(), "No es un archivo FLAC.");
}

}  // namespace
}  // namespace quavel
