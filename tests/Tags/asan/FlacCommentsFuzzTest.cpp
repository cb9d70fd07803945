// The FLAC comment reader on damaged input, built with AddressSanitizer and
// UndefinedBehaviorSanitizer: random bytes, random damage to a well-formed
// file and every cut of it are parsed; any read out of bounds or undefined
// operation fails the run.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <random>
#include <string>

#include "Library/FlacComments.h"
#include "Platform/ReadOnlyFile.h"

namespace quavel {
namespace {

void le32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

std::string block(uint8_t type, const std::string& body, bool last) {
    const auto n = uint32_t(body.size());
    return std::string{char(type | (last ? 0x80 : 0)), char(n >> 16), char(n >> 8), char(n)} + body;
}

std::string wellFormed() {
    std::string comments;
    le32(comments, 6);
    comments += "vendor";
    le32(comments, 2);
    for (const std::string e : {"TITLE=Uno", "ARTIST=Ana"}) {
        le32(comments, uint32_t(e.size()));
        comments += e;
    }
    return std::string("ID3\x04\0\0\0\0\0\x02xx", 12) + "fLaC" + block(0, std::string(34, '\x11'), false) +
           block(4, comments, false) + block(6, std::string(20, 'p'), false) + block(1, std::string(8, '\0'), true) + "AUDIO";
}

// Parses bytes both as a comment body and as a whole file.
void parse(const std::string& bytes, const std::string& path) {
    const auto c = FlacComments::comments(bytes);
    for (const auto& e : c.entries) EXPECT_LE(e.size(), bytes.size());
    // A new file each time: truncating one makes the file system flush it.
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::close(fd);
    try {
        const auto layout = FlacComments::layout(*ReadOnlyFile::open(path));
        EXPECT_LE(layout.audioOffset, layout.fileSize);
        FlacComments::read(path);
    } catch (const FlacCommentsError&) {
    }
}

TEST(FlacCommentsFuzz, DamagedInputIsReadInBounds) {
    char dir[] = "/tmp/quavel-asan-flac-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/f.flac";
    const std::string good = wellFormed();
    std::mt19937 random(7);
    for (size_t cut = 0; cut <= good.size(); ++cut) parse(good.substr(0, cut), path);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = good;
        for (int n = 1 + int(random() % 4); n > 0; --n) bytes[random() % bytes.size()] = char(random());
        parse(bytes, path);
    }
    for (int round = 0; round < 500; ++round) {
        std::string bytes(random() % 200, '\0');
        for (char& b : bytes) b = char(random());
        parse(bytes, path);
    }
    ::unlink(path.c_str());
    ::rmdir(dir);
}

}  // namespace
}  // namespace quavel
