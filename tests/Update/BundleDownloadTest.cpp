// The bundle download against a loopback server: the size and SHA-256 of the
// signed feed are checked while it streams, and a refused download leaves
// nothing behind.

#include <sys/stat.h>

#include <filesystem>
#include <gtest/gtest.h>

#include "Platform/Crypto.h"
#include "Platform/Http.h"
#include "Update/BundleDownload.h"
#include "UpdateFixtures.h"
#include "support/TestEnvironment.h"

using namespace quavel;
using namespace quavel::test;

// Each row changes one thing about the same 300,000-byte body, so its expected outcome points to
// one check: a wrong hash with the right size gives WrongHash, while a signed size of 299,999 or
// 300,001 gives Failed even though the hash is right.
TEST(BundleDownload, KeepsOnlyTheBytesTheFeedSigned) {
    const std::string bundle(300'000, 'q');
    const std::string hash = Crypto::sha256Hex(bundle);
    FeedServer server;
    server.put("/Quavel.tar.xz", bundle);
    struct Case {
        const char* what;
        std::string path;
        // The size handed to the download as the signed one; the body served stays at 300,000
        // bytes.
        int64_t size;
        std::string sha256;
        BundleDownload::Outcome expected;
    } cases[] = {
        {"exact", "/Quavel.tar.xz", int64_t(bundle.size()), hash, BundleDownload::Outcome::Ok},
        {"bad hash", "/Quavel.tar.xz", int64_t(bundle.size()), Crypto::sha256Hex("x"),
         BundleDownload::Outcome::WrongHash},
        {"longer than signed", "/Quavel.tar.xz", int64_t(bundle.size()) - 1, hash,
         BundleDownload::Outcome::Failed},
        {"shorter than signed", "/Quavel.tar.xz", int64_t(bundle.size()) + 1, hash,
         BundleDownload::Outcome::Failed},
        {"missing", "/none.tar.xz", int64_t(bundle.size()), hash, BundleDownload::Outcome::Failed},
    };
    for (auto& c : cases) {
        // A new parent for each case, so the emptiness check at the end judges this download
        // alone.
        const std::string parent = makeTempDir("dl");
        double last = 0;
        BundleDownload d = BundleDownload::run(Http::shared(), server.url(c.path), "Quavel/test", c.size,
                                               c.sha256, parent, [&](double f) { last = f; });
        EXPECT_EQ(d.outcome, c.expected) << c.what;
        if (d.outcome == BundleDownload::Outcome::Ok) {
            struct stat st {};
            ASSERT_EQ(::stat(d.folder.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            EXPECT_EQ(std::filesystem::path(d.folder).parent_path(), parent);
            // One byte of room more than the bundle: a read that still returns 300,000 shows that
            // the descriptor stands at the start of the file and that nothing follows the bundle.
            std::string read(bundle.size() + 1, '\0');
            EXPECT_EQ(::read(d.fd.get(), read.data(), read.size()), ssize_t(bundle.size()));
            read.resize(bundle.size());
            EXPECT_EQ(read, bundle);
            // Starts at 0, so this also fails if progress is never reported.
            EXPECT_EQ(last, 1.0);
            // A kept download leaves its folder to the caller; without this removal the check
            // below would fail for the good case.
            removeTree(d.folder);
        }
        EXPECT_TRUE(std::filesystem::is_empty(parent)) << c.what;
    }
}
