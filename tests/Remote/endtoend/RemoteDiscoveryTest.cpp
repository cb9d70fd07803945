// Other computers running Quavel found through a real Avahi daemon in this
// program's own namespaces: the client lists them without itself, resolves
// one by name to its address and port, and pairs with one on a system that
// resolves no ".local" names (no mDNS resolver in its name service).

#include <QTest>
#include <gtest/gtest.h>

#include "Platform/DnsSdService.h"
#include "Remote/RemoteBrowser.h"
#include "Remote/RemoteServer.h"
#include "Remote/RemoteState.h"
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

    resolved = false;
    browser->resolve("Nadie", [&](std::optional<RemoteLibrary::Address> a) {
        address = a;
        resolved = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return resolved; }, kTimeoutMs));
    EXPECT_FALSE(address);
}

TEST(RemoteDiscovery, PairsWithAComputerFoundOnTheNetworkByItsAddress) {
    ASSERT_TRUE(PrivateAvahi::start());
    // The other computer: its phone-remote server, announced as "Taller".
    const std::string dir = makeTempDir("other");
    RemoteServer::Options o;
    o.storePath = dir + "/remote.json";
    o.serviceName = "Taller";
    o.log = [](const std::string&) {};
    RemoteServer other(std::move(o));
    other.bootstrap();
    other.setEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.running() && !other.state().urls().empty(); }, kTimeoutMs));
    const std::string at = ":" + std::to_string(other.port());
    // What a phone is shown first opens without a resolver for ".local" names.
    EXPECT_EQ(other.state().urls().front(), "http://" + std::string(kNamespaceAddress) + at);
    EXPECT_EQ(other.state().urls().back(), "http://quavel-test.local" + at);

    RemoteLibraryStores stores;
    RemoteLibrary client(stores.options(makeAvahiRemoteBrowser().release(), "http://127.0.0.1:9"));
    client.attach(stores.library.get());
    bool over = false;
    client.pair({"Taller"}, other.state().code(), [&] { over = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return over; }, kTimeoutMs));
    ASSERT_TRUE(client.isActive()) << client.lastError().value_or("");
    EXPECT_EQ(client.server()->name, "Taller");
    EXPECT_EQ(client.server()->host, kNamespaceAddress);
    EXPECT_EQ(client.server()->port, other.port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.state().devices().size() == 1; }, kTimeoutMs));
    EXPECT_EQ(other.state().devices().front().name, "Este");
    client.disconnect();
}

}  // namespace
}  // namespace quavel::test
