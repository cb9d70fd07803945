/*
 * Covers how paired devices are kept and how the remote's addresses are published. The store is
 * written to disk as JSON and read back, with dates as whole-second UTC text, and content of the
 * wrong shape yields a default store instead of a partial one. The remaining tests check the order
 * in which devices are listed and the URLs derived from the current addresses and port.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/AtomicFile.h"
#include "Remote/RemoteDevice.h"
#include "Remote/RemoteState.h"
#include "support/TestEnvironment.h"

using namespace quavel;

TEST(RemoteDevice, IsoDatesWholeSecondsUtc) {
    // The fraction is cut off, not rounded: 1740852245.9 still prints second 05, and parsing that
    // text gives 1740852245.0.
    EXPECT_EQ(isoDate(1740852245.9), "2025-03-01T18:04:05Z");
    EXPECT_EQ(parseIsoDate("2025-03-01T18:04:05Z"), 1740852245.0);
    // The day must exist too: 31 February is refused, not carried over into March.
    for (const char* bad : {"2025-03-01T18:04:05.5Z", "2025-03-01 18:04:05Z", "2025-02-31T00:00:00Z",
                            "2025-03-01T18:04:05+01:00", ""})
        EXPECT_EQ(parseIsoDate(bad), std::nullopt) << bad;
}

TEST(RemoteDevice, StoreFileRoundTripsPrivateAndSorted) {
    const std::string path = test::makeTempDir("store") + "/Quavel/remote.json";
    RemoteStore store;
    store.enabled = true;
    store.devices = {{"aa", "iPhone", 1740852245, 1740852300},
                     {"bb", "iPad", 1740852000, 1740852000, RemoteDevice::Kind::tablet},
                     {"cc", "Estudio", 1740852000, 1740852000, RemoteDevice::Kind::computer},
                     {"dd", "Portátil", 1740852000, 1740852000, RemoteDevice::Kind::browser}};
    ASSERT_TRUE(store.save(path));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner,
    // nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string text = *AtomicFile::read(path);
    // Keys come out in alphabetical order, so the text is the same whatever order the fields were
    // filled in.
    EXPECT_LT(text.find("\"devices\""), text.find("\"enabled\""));
    EXPECT_NE(text.find("\"created\": \"2025-03-01T18:04:05Z\""), std::string::npos);
    EXPECT_EQ(RemoteStore::load(path), store);
}

// A device paired before devices told their kind, or of a kind this version
// does not know, counts as a phone; a kind that is no text makes the file unusable.
TEST(RemoteDevice, AnUntoldKindIsAPhone) {
    const std::string device = R"("created": "2025-03-01T18:04:05Z", "id": "a", "lastSeen": "2025-03-01T18:04:05Z", "name": "Mac")";
    for (const char* kind : {"", R"(, "kind": "watch")", R"(, "kind": "phone")"}) {
        // Each variant carries its own leading comma, so the empty one still leaves a valid
        // object, with no kind at all.
        const auto store = RemoteStore::fromJson(*parseJson(std::string(R"({"devices": [{)") + device + kind + R"(}], "enabled": true})"));
        ASSERT_TRUE(store) << kind;
        EXPECT_EQ(store->devices.at(0).kind, RemoteDevice::Kind::phone) << kind;
    }
    EXPECT_FALSE(RemoteStore::fromJson(*parseJson(std::string(R"({"devices": [{)") + device + R"(, "kind": 1}], "enabled": true})")));
}

TEST(RemoteDevice, FileOfAnotherShapeIsNotUsedAndKeptAside) {
    const std::string dir = test::makeTempDir("store");
    // An extra key is tolerated, while a missing or mistyped one spoils the whole file. The flag
    // serves twice: as the expected enabled value and as whether the file stays in place.
    const std::vector<std::pair<std::string, bool>> cases = {
        {R"({"devices": [], "enabled": true, "extra": 1})", true},
        {R"({"enabled": true})", false},
        {R"({"devices": [{"id": "a", "name": "n", "created": "2025-03-01T18:04:05Z"}], "enabled": true})", false},
        {R"({"devices": [], "enabled": "true"})", false},
        {"not json", false},
    };
    int n = 0;
    for (const auto& [text, loads] : cases) {
        const std::string path = dir + "/r" + std::to_string(n++) + ".json";
        std::ofstream(path) << text;
        // The one usable case is enabled, so false here means that load fell back to a default
        // store, even where the text itself said true.
        EXPECT_EQ(RemoteStore::load(path).enabled, loads) << text;
        EXPECT_EQ(std::filesystem::exists(path), loads) << text << ": an unusable file is moved aside";
    }
}

TEST(RemoteDevice, PublishedOrderIsMostRecentlySeenFirstStable) {
    RemoteStore store;
    // Last seen at 10, 30, 10 and 20: b comes first, then d, and the tie between a and c keeps
    // their stored order, giving "bdac".
    store.devices = {{"a", "", 0, 10}, {"b", "", 0, 30}, {"c", "", 0, 10}, {"d", "", 0, 20}};
    std::string order;
    for (const RemoteDevice& d : store.byLastSeen()) order += d.id;
    EXPECT_EQ(order, "bdac");
}

// The addresses lead: a phone without a resolver for ".local" names opens them.
TEST(RemoteState, UrlsOnlyWhileListeningAddressesFirst) {
    RemoteState state(0);
    EXPECT_EQ(state.code(), "------");
    state.setAddresses("box.local", {"192.168.1.5", "10.0.0.2"});
    // Addresses alone give no URL; the port is still 0, which stands for not listening.
    EXPECT_TRUE(state.urls().empty());
    state.setPort(47850);
    EXPECT_EQ(state.urls(), (std::vector<std::string>{"http://192.168.1.5:47850", "http://10.0.0.2:47850",
                                                      "http://box.local:47850"}));
    // Without a host name only the numeric addresses remain, and the port set earlier still
    // applies.
    state.setAddresses(std::nullopt, {"192.168.1.5"});
    EXPECT_EQ(state.urls(), std::vector<std::string>{"http://192.168.1.5:47850"});
    state.setPort(0);
    EXPECT_TRUE(state.urls().empty());
}
