// GET /file with curl as the peer: only exact library paths, the byte-range
// table, chunking with a raw reader, and a reader that goes away mid-stream.

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/socket.h>

#include <csignal>
#include <fstream>
#include <set>

#include <QSslSocket>
#include <QTest>

#include "Platform/AtomicFile.h"
#include "Platform/PathText.h"
#include "Remote/ByteRange.h"
#include "Remote/RemoteHarness.h"
#include "Remote/TlsIdentity.h"
#include "support/Tools.h"

namespace quavel {
namespace {

using namespace quavel::test;

std::string pattern(size_t size) {
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i) out[i] = char((i * 7 + i / 251) & 0xff);
    return out;
}

void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

size_t openFiles() {
    size_t n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d)) ++n;
        ::closedir(d);
    }
    return n;
}

TEST(ByteRange, TheRangeTable) {
    const struct {
        std::optional<std::string_view> header;
        std::optional<ByteRange> range;
    } cases[] = {
        {std::nullopt, ByteRange{0, 999, false}},
        {"bytes=0-", ByteRange{0, 999, false}},
        {"bytes=0-999", ByteRange{0, 999, false}},
        {"bytes=-1000", ByteRange{0, 999, false}},
        {"bytes=-5000", ByteRange{0, 999, false}},
        {"bytes=500-", ByteRange{500, 999, true}},
        {"bytes=-200", ByteRange{800, 999, true}},
        {"bytes=900-5000", ByteRange{900, 999, true}},
        {"bytes=abc-100", ByteRange{900, 999, true}},
        {"bytes=1000-", std::nullopt},
        {"bytes=5-2", std::nullopt},
        {"bytes=-0", std::nullopt},
        {"bytes=0-1,5-6", ByteRange{0, 999, false}},
        {"items=0-5", ByteRange{0, 999, false}},
        {"Bytes=0-5", ByteRange{0, 999, false}},
        {"bytes=-", ByteRange{0, 999, false}},
        // Numbers past 64 bits are no numbers: never wrapped into a small one.
        {"bytes=99999999999999999999-", ByteRange{0, 999, false}},
        {"bytes=-99999999999999999999", ByteRange{0, 999, false}},
        {"bytes=10-99999999999999999999", ByteRange{10, 999, true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ByteRange::of(c.header, 1000), c.range) << c.header.value_or("(none)");
}

class RemoteFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness = std::make_unique<RemoteHarness>(0, [this](RemoteServer::Options& o) {
            o.knownPath = [this](const std::string& path) { return library.count(path) > 0; };
        });
        harness->start();
        token = harness->pair();
        ASSERT_FALSE(token.empty());
        dir = harness->folder;
    }
    std::string url(const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(harness->port()) + "/file?path=" + escape(path);
    }
    static std::string escape(const std::string& text) {
        std::string out;
        for (unsigned char ch : text) {
            if (isalnum(ch) || ch == '/' || ch == '.' || ch == '_' || ch == '-') out += char(ch);
            else {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", ch);
                out += hex;
            }
        }
        return out;
    }
    // curl's reply: status, head and body.
    ToolResult curl(const std::string& path, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"-sS", "-i", "-H", "Cookie: quavel_remote=" + token};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(url(path));
        return runToolServing("curl", args);
    }

    std::unique_ptr<RemoteHarness> harness;
    std::set<std::string> library;
    std::string token, dir;
};

TEST_F(RemoteFileTest, RangesOfALibraryFileWithCurl) {
    const std::string path = dir + "/Pista ñ & #1.flac";
    const std::string bytes = pattern(1000);
    write(path, bytes);
    library.insert(path);

    const ToolResult whole = curl(path);
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_EQ(statusOf(whole.out), 200);
    const std::string head = headOf(whole.out);
    EXPECT_NE(head.find("Content-Type: application/octet-stream\r\n"), std::string::npos);
    EXPECT_NE(head.find("Content-Length: 1000\r\n"), std::string::npos);
    EXPECT_NE(head.find("Accept-Ranges: bytes\r\n"), std::string::npos);
    EXPECT_NE(head.find("Cache-Control: no-store\r\n"), std::string::npos);
    EXPECT_EQ(head.find("Content-Range"), std::string::npos);
    EXPECT_EQ(whole.out.substr(whole.out.find("\r\n\r\n") + 4), bytes);

    const struct {
        const char* range;
        int status;
        const char* contentRange;
        size_t from, length;
    } cases[] = {{"500-", 206, "bytes 500-999/1000", 500, 500},
                 {"-200", 206, "bytes 800-999/1000", 800, 200},
                 {"900-5000", 206, "bytes 900-999/1000", 900, 100},
                 {"0-999", 200, nullptr, 0, 1000}};
    for (const auto& c : cases) {
        const ToolResult r = curl(path, {"-r", c.range});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(statusOf(r.out), c.status) << c.range;
        const std::string h = headOf(r.out);
        if (c.contentRange) EXPECT_NE(h.find(std::string("Content-Range: ") + c.contentRange + "\r\n"), std::string::npos) << h;
        else EXPECT_EQ(h.find("Content-Range"), std::string::npos);
        EXPECT_EQ(r.out.substr(r.out.find("\r\n\r\n") + 4), bytes.substr(c.from, c.length)) << c.range;
    }
    for (const char* bad : {"1000-", "5-2"}) {
        const ToolResult r = curl(path, {"-r", bad});
        EXPECT_EQ(statusOf(r.out), 400) << bad;
        EXPECT_EQ(bodyOf(r.out)["error"], "Rango no válido");
    }
}

TEST_F(RemoteFileTest, OnlyExactLibraryPathsOfFilesWithBytes) {
    const std::string outside = dir + "/secret.txt";
    write(outside, "not music");
    const std::string empty = dir + "/empty.flac";
    write(empty, "");
    const std::string gone = dir + "/gone.flac";
    const std::string real = dir + "/a.flac";
    write(real, "abc");
    library = {empty, gone, real};
    for (const std::string& path : {outside, empty, gone, dir + "/./a.flac", dir + "/../" + dir.substr(dir.rfind('/') + 1) + "/a.flac",
                                    std::string()}) {
        const ToolResult r = curl(path);
        EXPECT_EQ(statusOf(r.out), 404) << path;
        EXPECT_EQ(bodyOf(r.out)["error"], "Archivo no disponible");
    }
    // A paired device only.
    const ToolResult anonymous = runToolServing("curl", {"-sS", "-i", url(real)});
    EXPECT_EQ(statusOf(anonymous.out), 401);
}

// Paths go to other computers in their text form; a name that is not UTF-8
// (Latin-1 here) is asked for in that form and found by its exact bytes.
TEST_F(RemoteFileTest, NamesThatAreNotUtf8AreAskedForInTheirTextForm) {
    const std::string latin1 = dir + "/Canci\xf3n \xe9.flac";  // "Canción é" in Latin-1
    write(latin1, "latin");
    library.insert(latin1);
    const ToolResult r = curl(PathText::toText(latin1));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(statusOf(r.out), 200) << r.out;
    EXPECT_EQ(r.out.substr(r.out.find("\r\n\r\n") + 4), "latin");
}

TEST_F(RemoteFileTest, ABigFileArrivesWholeAndAReaderThatLeavesFreesItsFile) {
    const std::string path = dir + "/big.flac";
    const std::string bytes = pattern((3 << 20) + 1);
    write(path, bytes);
    library.insert(path);
    const ToolResult r = curl(path);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.substr(r.out.find("\r\n\r\n") + 4), bytes);

    // A reader that takes a little and goes while the server still has more
    // than the socket buffers hold: the file is closed and the connection ends.
    const std::string huge = dir + "/huge.flac";
    write(huge, pattern(32 << 20));
    library.insert(huge);
    const size_t before = openFiles();
    {
        OpenConnection reader(harness->port(),
                              request("GET", "/file?path=" + escape(huge), {cookie(token)}));
        ASSERT_TRUE(reader.readUntil([](const std::string& t) { return t.size() > 100000; }));
        reader.closeNow();
    }
    // The server notices at its next write.
    EXPECT_TRUE(QTest::qWaitFor([&] { return openFiles() <= before; }, 5000));
}

TEST_F(RemoteFileTest, ASlowDownloadOutlivesTheConnectionDeadline) {
    const std::string path = dir + "/big.flac";
    // More than the socket buffers of both ends hold, so the server is still sending at the deadline.
    const std::string bytes = pattern(32 << 20);
    write(path, bytes);
    library.insert(path);
    OpenConnection reader(harness->port(), request("GET", "/file?path=" + escape(path), {cookie(token)}));
    ASSERT_TRUE(reader.readUntil([](const std::string& t) { return t.size() > 100000; }));
    harness->clock.advance(31);  // past the 30 s every other connection gets
    harness->settle();           // the sweep that would cut it has run
    // 32 MiB through an instrumented server on a loaded machine can take longer than the usual wait.
    ASSERT_TRUE(reader.readUntil(
        [&](const std::string& t) {
            const size_t body = t.find("\r\n\r\n");
            return body != std::string::npos && t.size() - body - 4 >= bytes.size();
        },
        60));
    EXPECT_EQ(reader.text().substr(reader.text().find("\r\n\r\n") + 4), bytes);
    EXPECT_TRUE(reader.closedWithin(5));
}

// A peer that resets its TLS connection while its reply is on the way
// (here while the server asks the library for the file) ends that reply, not
// the program; the listener serves on.
TEST_F(RemoteFileTest, ResetsDuringTlsRepliesLeaveTheServerServing) {
    const std::optional<TlsIdentity> identity = TlsIdentity::load(dir + "/internet.p12", "secreto");
    ASSERT_TRUE(identity);
    harness->server->startTLS(*identity, freePorts(3), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return harness->server->tlsPort() != 0; }, 5000));
    const std::string path = dir + "/a.flac";
    write(path, pattern(100000));
    library.insert(path);
    for (int i = 0; i < 20; ++i) {
        QSslSocket peer;
        peer.setPeerVerifyMode(QSslSocket::VerifyNone);
        peer.connectToHostEncrypted(QStringLiteral("127.0.0.1"), harness->server->tlsPort());
        ASSERT_TRUE(peer.waitForEncrypted(5000)) << peer.errorString().toStdString();
        peer.write(QByteArray::fromStdString(request("GET", "/file?path=" + escape(path), {cookie(token)})));
        ASSERT_TRUE(peer.waitForBytesWritten(5000));
        // The request is read; its reply waits for this thread to say the file is known.
        for (int k = 0; k < 4; ++k) harness->server->sync();
        const linger reset{1, 0};
        ASSERT_EQ(::setsockopt(int(peer.socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
        // Qt's sockets make the process ignore SIGPIPE; the server must not depend on that.
        std::signal(SIGPIPE, SIG_DFL);
        peer.abort();
        for (int k = 0; k < 2; ++k) harness->server->sync();  // the reset is seen
        harness->settle();                                    // and the reply written to it
    }
    std::signal(SIGPIPE, SIG_IGN);
    const ToolResult after = runToolServing(
        "curl", {"-sS", "-k", "-i", "https://127.0.0.1:" + std::to_string(harness->server->tlsPort()) + "/session"});
    ASSERT_EQ(after.exitCode, 0) << after.err;
    EXPECT_EQ(statusOf(after.out), 200);
}

}  // namespace
}  // namespace quavel
