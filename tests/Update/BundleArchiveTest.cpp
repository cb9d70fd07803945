// Extraction of update bundles: a good one lands whole; crafted ones (absolute
// paths, "..", links that leave, hard links, devices) are refused with nothing
// written outside the staging folder, and the staging folder emptied.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "Update/BundleArchive.h"
#include "TarFixture.h"
#include "support/TestEnvironment.h"

using namespace quavel;
using namespace quavel::test;
namespace fs = std::filesystem;
using K = TarEntry::Kind;

namespace {

struct Staging {
    std::string root = makeTempDir("arc");
    std::string dest = root + "/stage";
    Staging() { fs::create_directory(dest); }

    bool extract(const std::vector<TarEntry>& entries, std::string* error = nullptr) {
        const std::string file = root + "/b.tar.xz";
        std::ofstream(file, std::ios::binary) << makeTarXz(entries);
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        bool ok = BundleArchive::extract(fd, dest, error);
        ::close(fd);
        fs::remove(file);
        return ok;
    }
    // Everything below root but the staging folder itself.
    std::vector<std::string> strays() const {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.path() != dest) out.push_back(e.path().string());
        return out;
    }
};

const std::string kManifest =
    R"({"id":"quavel","version":"2.1.0","build":41,"architecture":"x86_64","minimumGlibc":"2.36"})";

}  // namespace

TEST(BundleArchive, ExtractsAWellFormedBundle) {
    Staging s;
    std::string error;
    ASSERT_TRUE(s.extract({{K::Folder, "Quavel/", "", 0755},
                           {K::Folder, "Quavel/bin", "", 0755},
                           {K::File, "Quavel/bin/quavel", "#!binary", 0755},
                           {K::File, "./Quavel/lib/libx.so.1.2", "lib", 06755},
                           {K::Symlink, "Quavel/lib/libx.so.1", "libx.so.1.2"},
                           {K::Symlink, "Quavel/share/doc", "../lib"},
                           {K::File, "Quavel/bundle.json", kManifest}},
                          &error))
        << error;
    const std::string top = s.dest + "/Quavel";
    EXPECT_EQ(fs::status(top + "/bin/quavel").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    EXPECT_EQ(fs::status(top + "/lib/libx.so.1.2").permissions() & fs::perms::set_uid, fs::perms::none);
    EXPECT_EQ(fs::read_symlink(top + "/lib/libx.so.1"), "libx.so.1.2");
    auto m = BundleArchive::readManifest(top);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->id, "quavel");
    EXPECT_EQ(m->build, 41);
    EXPECT_EQ(m->minimumGlibc, "2.36");
}

TEST(BundleArchive, RefusesEntriesThatLeaveTheBundle) {
    const TarEntry good{K::File, "Quavel/bundle.json", kManifest};
    struct Case {
        const char* what;
        TarEntry bad;
    } cases[] = {
        {"absolute path", {K::File, "/tmp/quavel-escape", "x"}},
        {"dot-dot", {K::File, "Quavel/../escape", "x"}},
        {"leading dot-dot", {K::File, "../escape", "x"}},
        {"outside the top folder", {K::File, "Other/x", "x"}},
        {"link leaving", {K::Symlink, "Quavel/out", "../.."}},
        {"link to the top's parent", {K::Symlink, "Quavel/lib/up", "../../x"}},
        {"absolute link", {K::Symlink, "Quavel/passwd", "/etc/passwd"}},
        {"hard link", {K::Hardlink, "Quavel/h", "/etc/passwd"}},
        {"inner hard link", {K::Hardlink, "Quavel/h", "Quavel/bundle.json"}},
        {"fifo", {K::Fifo, "Quavel/f", ""}},
    };
    for (const auto& c : cases) {
        Staging s;
        std::string error;
        EXPECT_FALSE(s.extract({good, c.bad, {K::File, "Quavel/after", "x"}}, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_TRUE(fs::is_empty(s.dest)) << c.what;
        EXPECT_TRUE(s.strays().empty()) << c.what;
    }
    EXPECT_FALSE(fs::exists("/tmp/quavel-escape"));
}

TEST(BundleArchive, RefusesLinksThatLeadOutThroughOtherLinks) {
    // Each link's text stays inside; read through the links around it, it
    // leads to the staging folder's parents.
    struct Case {
        const char* what;
        std::vector<TarEntry> links;
    } cases[] = {
        {"a chain of dot-dots through a link to its own folder",
         {{K::Symlink, "Quavel/a", "."}, {K::Symlink, "Quavel/b", "a/.."}, {K::Symlink, "Quavel/c", "b/.."}}},
        {"a link made before the link it goes through",
         {{K::Symlink, "Quavel/x", "y/.."}, {K::Symlink, "Quavel/y", "."}}},
        {"a link into a folder link",
         {{K::Symlink, "Quavel/lib/top", ".."}, {K::Symlink, "Quavel/lib/out", "top/.."}}},
        {"links in a loop", {{K::Symlink, "Quavel/p", "q/x"}, {K::Symlink, "Quavel/q", "p/x"}}},
    };
    for (const auto& c : cases) {
        Staging s;
        std::vector<TarEntry> entries{{K::File, "Quavel/bundle.json", kManifest}};
        entries.insert(entries.end(), c.links.begin(), c.links.end());
        std::string error;
        EXPECT_FALSE(s.extract(entries, &error)) << c.what;
        EXPECT_NE(error.find("link leaves the bundle"), std::string::npos) << c.what << ": " << error;
        EXPECT_TRUE(fs::is_empty(s.dest)) << c.what;
    }
}

TEST(BundleArchive, RefusesLinksWhoseReadingDoublesWithEachLink) {
    // Each link leads through the next one twice: read naively, 22 links take
    // four million steps, and each further link doubles them.
    std::vector<TarEntry> entries{{K::File, "Quavel/bundle.json", kManifest}};
    constexpr int kLinks = 22;
    for (int i = 0; i < kLinks; ++i) {
        const std::string next = "l" + std::to_string(i + 1);
        entries.push_back({K::Symlink, "Quavel/l" + std::to_string(i), i + 1 < kLinks ? next + "/" + next : "."});
    }
    Staging s;
    std::string error;
    EXPECT_FALSE(s.extract(entries, &error));
    EXPECT_NE(error.find("links too intricate"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_empty(s.dest));
}

TEST(BundleArchive, RefusesWritingThroughALink) {
    // The link itself stays inside; a later entry must not be written through
    // it to wherever it would be moved to.
    Staging s;
    EXPECT_FALSE(s.extract({{K::Folder, "Quavel/bin", "", 0755},
                            {K::Symlink, "Quavel/l", "bin"},
                            {K::File, "Quavel/l/x", "x"}}));
    EXPECT_TRUE(fs::is_empty(s.dest));
}

TEST(BundleArchive, RefusesWhatIsNotAnArchive) {
    Staging s;
    const std::string file = s.root + "/junk";
    std::ofstream(file) << "not an archive at all";
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    std::string error;
    EXPECT_FALSE(BundleArchive::extract(fd, s.dest, &error));
    ::close(fd);
    EXPECT_TRUE(fs::is_empty(s.dest));
}

TEST(BundleArchive, ExtractsALargeBundleWithTheUsualLibraryLinks) {
    // 17,000 libraries, each with its two links (51,002 entries): the links'
    // reading is bounded per link, not for the bundle as a whole.
    constexpr int kLibraries = 17'000;
    std::vector<TarEntry> entries{{K::Folder, "Quavel/lib", "", 0755}, {K::File, "Quavel/bundle.json", kManifest}};
    for (int i = 0; i < kLibraries; ++i) {
        const std::string lib = "Quavel/lib/libq" + std::to_string(i) + ".so";
        entries.push_back({K::File, lib + ".1.2.3", ""});
        entries.push_back({K::Symlink, lib + ".1", "libq" + std::to_string(i) + ".so.1.2.3"});
        entries.push_back({K::Symlink, lib, "libq" + std::to_string(i) + ".so.1"});
    }
    Staging s;
    std::string error;
    ASSERT_TRUE(s.extract(entries, &error)) << error;
    EXPECT_EQ(fs::read_symlink(s.dest + "/Quavel/lib/libq16999.so"), "libq16999.so.1");
}

TEST(BundleArchive, ReadsLongLinksAtOnce) {
    // Each piece of a link's target once read the whole path so far: a link
    // of 99,000 pieces (a 372-byte bundle) took eleven minutes. A target
    // longer than the system makes is refused; links as long as it allows
    // are read piece by piece, and one through them is not read again.
    const auto pieces = [](int n, const char* piece) {
        std::string out;
        for (int i = 0; i < n; ++i) out += (i ? "/" : "") + std::string(piece);
        return out;
    };
    {
        Staging s;
        std::string error;
        EXPECT_FALSE(s.extract({{K::File, "Quavel/bundle.json", kManifest}, {K::Symlink, "Quavel/l", pieces(99'000, "x")}},
                               &error));
        EXPECT_NE(error.find("links too intricate"), std::string::npos) << error;
        EXPECT_TRUE(fs::is_empty(s.dest));
    }
    // 2,047 pieces each (the longest target), every link leading through the one before.
    std::vector<TarEntry> entries{{K::File, "Quavel/bundle.json", kManifest}, {K::Symlink, "Quavel/l0", pieces(2047, ".")}};
    for (int i = 1; i < 30; ++i)
        entries.push_back({K::Symlink, "Quavel/l" + std::to_string(i), "l" + std::to_string(i - 1) + "/" + pieces(2045, ".")});
    Staging s;
    std::string error;
    EXPECT_TRUE(s.extract(entries, &error)) << error;
}
