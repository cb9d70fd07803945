// Showing a file in the file manager: the portal is asked first with the
// path itself; without it `xdg-open` gets the folder's percent-encoded
// address, so no path is ever read by a shell or taken for an option.

#include <gtest/gtest.h>

#include "Platform/FileReveal.h"

namespace quavel {
namespace {

TEST(FileReveal, FileAddressesArePercentEncoded) {
    const std::pair<const char*, const char*> cases[] = {
        {"/music/a.flac", "file:///music/a.flac"},
        {"/music/Ça va #2?.flac", "file:///music/%C3%87a%20va%20%232%3F.flac"},
        {"/music/100%/x", "file:///music/100%25/x"},
        {"/-rf", "file:///-rf"},
        {"/m\xFAsica/caf\xE9.flac", "file:///m%FAsica/caf%E9.flac"},  // Latin-1 bytes kept as they are
    };
    for (const auto& [path, uri] : cases) EXPECT_EQ(FileReveal::fileUri(path), uri) << path;
}

TEST(FileReveal, PortalFirstThenTheFolderInXdgOpen) {
    std::vector<std::string> portal;
    std::vector<std::vector<std::string>> started;
    bool portalAnswers = true;
    const FileReveal::Hooks hooks{[&](const std::string& path) {
                                      portal.push_back(path);
                                      return portalAnswers;
                                  },
                                  [&](const std::string& program, const std::vector<std::string>& args) {
                                      std::vector<std::string> call{program};
                                      call.insert(call.end(), args.begin(), args.end());
                                      started.push_back(call);
                                      return true;
                                  }};
    EXPECT_TRUE(FileReveal::reveal("/music/$(rm x)/a.flac", hooks));
    EXPECT_EQ(portal, (std::vector<std::string>{"/music/$(rm x)/a.flac"}));
    EXPECT_TRUE(started.empty());

    portalAnswers = false;
    EXPECT_TRUE(FileReveal::reveal("/music/$(rm x)/a.flac", hooks));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", "file:///music/$(rm%20x)"}));

    EXPECT_FALSE(FileReveal::reveal("", hooks));
    EXPECT_FALSE(FileReveal::reveal("/a.flac", {}));
}

}  // namespace
}  // namespace quavel
