// Which addresses are handed to GIO, and how.

#include <gtest/gtest.h>

#include "Platform/NetworkMount.h"

using namespace quavel;

TEST(NetworkMount, OnlyNetworkShareAddressesAreMountedAsOneArgument) {
    struct Case {
        const char* address;
        bool share;
    };
    const Case cases[] = {
        {"smb://nas.local/M%C3%BAsica", true}, {"SMB://NAS/music", true}, {"nfs://server/export/music", true},
        {"sftp://me@host:2222/home/me", true}, {"davs://cloud.example/dav", true}, {"afp://mac.local/Music", true},
        {"ftp://host/pub", true},                {"file:///home/me/run.desktop", false},
        {"http://host/x", false},                {"smb:///share-without-host", false},
        {"-o evil", false},                      {"", false},
        {"smb://host/a b", false},  // not a valid address: a space is not allowed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(NetworkMount::isShareAddress(c.address), c.share);
        std::vector<std::vector<std::string>> started;
        const bool ok = NetworkMount::mount(c.address, [&](const std::string& program, const std::vector<std::string>& args) {
            std::vector<std::string> call{program};
            call.insert(call.end(), args.begin(), args.end());
            started.push_back(call);
            return true;
        });
        EXPECT_EQ(ok, c.share);
        // The address must arrive unchanged, percent escapes included, as a single argument after
        // "--", which ends option parsing. A refused address must not reach the launcher at all.
        if (c.share)
            EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{"gio", "mount", "--", c.address}}));
        else
            EXPECT_TRUE(started.empty());
    }
}
