// Other computers running Quavel found through a real Avahi daemon in this
// program's own namespaces: the client lists them without itself, and
// resolves one by name to its address and port and to its host name.

#include <QTest>
#include <gtest/gtest.h>

#include "Platform/DnsSdService.h"
#include "Remote/RemoteBrowser.h"
#include "Remote/RemoteLibraryStores.h"
#include "Remote/endtoend/PrivateAvahi.h"

namespace quavel::test {
namespace {

TEST(RemoteDiscovery, OtherComputersAreListedAndResolvedByName) {
    ASSERT_TRUE(PrivateAvahi::start());
    DnsSdService studio("Estudio", "_quavel._tcp", 47850);
    DnsSdService self("Este", "_quavel._tcp", 47851);

    RemoteLibraryStores stores;
    RemoteLibrary client(stores.options(makeAvahiRemoteBrowser().release(), "http://127.0.0.1:9"));
    client.startBrowsing();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client.found().empty(); }, kTimeoutMs));
    for (const auto& f : client.found()) EXPECT_EQ(f.id, "Estudio");  // this computer ("Este") is never listed

    auto browser = makeAvahiRemoteBrowser();
    std::optional<RemoteLibrary::Address> address;
    bool resolved = false;
    browser->resolve("Estudio", [&](std::optional<RemoteLibrary::Address> a) {
        address = a;
        resolved = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return resolved; }, kTimeoutMs));
    ASSERT_TRUE(address);
    EXPECT_EQ(address->host, kNamespaceAddress);
    EXPECT_EQ(address->port, 47850);

    std::optional<std::string> host;
    resolved = false;
    browser->hostName("Estudio", [&](std::optional<std::string> h) {
        host = h;
        resolved = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return resolved; }, kTimeoutMs));
    EXPECT_EQ(host, "quavel-test.local");

    resolved = false;
    browser->resolve("Nadie", [&](std::optional<RemoteLibrary::Address> a) {
        address = a;
        resolved = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return resolved; }, kTimeoutMs));
    EXPECT_FALSE(address);
}

}  // namespace
}  // namespace quavel::test
