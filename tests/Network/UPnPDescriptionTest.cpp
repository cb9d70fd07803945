// Device descriptions read from fixture files, hostile ones among them, and
// the location headers of SSDP answers.

#include <gtest/gtest.h>

#include "Network/SSDP.h"
#include "Network/UPnPDescription.h"
#include "support/AudioFixtures.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

// Returns the file's text rather than a parsed document, so a test can alter it before parsing, as
// the size cap test does.
std::string fixture(const std::string& name) { return test::readFile(test::fixturePath("upnp/" + name)); }

TEST(UPnPDescription, ARendererWithEverything) {
    // The second argument is the address the description came from. The expected host and port are
    // the ones in it, and the rendering URL lies under /desc/, the directory of root.xml, as a
    // relative path without a leading slash resolves.
    const auto d = UPnPDescription::parse(fixture("renderer.xml"), "http://192.168.1.40:49152/desc/root.xml");
    // Must stop the test on failure, since the lines below dereference the result.
    ASSERT_TRUE(d);
    EXPECT_EQ(d->id, "uuid:0a1b2c3d-0000-1111-2222-333344445555");
    EXPECT_EQ(d->name, "Amplificador & DAC");  // the middle of three " - " parts
    EXPECT_EQ(d->model, "Acme Streamer 9");
    EXPECT_EQ(d->host, "192.168.1.40");
    EXPECT_EQ(d->port, 49152);
    ASSERT_TRUE(d->upnp());
    EXPECT_EQ(d->upnp()->avTransport, "http://192.168.1.40:49152/ctl/av");
    EXPECT_EQ(d->upnp()->rendering, "http://192.168.1.40:49152/desc/ctl/rc");
    EXPECT_EQ(d->iconURL, "http://192.168.1.40:49152/icons/120.png");  // the PNG beats the wider JPEG
    // The output's UID is the device id with "net:" in front.
    EXPECT_EQ(d->outputUID(), "net:uuid:0a1b2c3d-0000-1111-2222-333344445555");
}

TEST(UPnPDescription, EmbeddedServiceUrlBaseAndRoomName) {
    const auto d = UPnPDescription::parse(fixture("embedded.xml"), "http://192.168.1.50/desc.xml");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->id, "uuid:root");        // the root device's, not the embedded one's
    EXPECT_EQ(d->name, "Cocina");         // the first room name that is not empty
    EXPECT_EQ(d->model, "");
    // The location names no port, so HTTP's default is expected. The control and icon URLs are on
    // port 9000 of the same host: another port alone does not make a URL count as away from the
    // device.
    EXPECT_EQ(d->port, 80);
    EXPECT_EQ(d->upnp()->avTransport, "http://192.168.1.50:9000/base/av/control");
    EXPECT_EQ(d->upnp()->rendering, std::nullopt);
    EXPECT_EQ(d->iconURL, "http://192.168.1.50:9000/base/big.jpg");  // the root's widest; no PNG there
}

TEST(UPnPDescription, UrlsAwayFromTheDeviceAreNotUsed) {
    // An AVTransport elsewhere makes no device; a RenderingControl or icon elsewhere is left out.
    EXPECT_FALSE(UPnPDescription::parse(fixture("elsewhere.xml"), "http://192.168.1.60:8080/d.xml"));
    const auto d = UPnPDescription::parse(fixture("norendering.xml"), "http://192.168.1.60:8080/d.xml");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->upnp()->rendering, std::nullopt);
    EXPECT_EQ(d->name, "Two - Parts");  // two parts stay whole
    // Here the id is the location URL itself, not a "uuid:" one, so it holds only as long as the
    // device keeps that address.
    EXPECT_EQ(d->id, "http://192.168.1.60:8080/d.xml");
    // The same document makes a device in the first test, so the refusal here comes from the file:
    // location alone.
    EXPECT_FALSE(UPnPDescription::parse(fixture("renderer.xml"), "file:///etc/desc.xml"));
}

TEST(UPnPDescription, HostileDocumentsMakeNoDevice) {
    const std::string url = "http://192.168.1.70/d.xml";
    EXPECT_FALSE(UPnPDescription::parse(fixture("dtd.xml"), url)) << "a document type declaration";
    EXPECT_FALSE(UPnPDescription::parse(fixture("wrongnamespace.xml"), url)) << "not a UPnP description";
    EXPECT_FALSE(UPnPDescription::parse("", url));
    EXPECT_FALSE(UPnPDescription::parse("<<<not xml", url));
    std::string huge = fixture("renderer.xml");
    // Spaces before an element leave the XML well formed, so only its length can refuse it:
    // kMaxBytes plus the fixture's own size. The fixture must contain a literal <device> tag, or
    // insert throws std::out_of_range.
    huge.insert(huge.find("<device>"), std::string(UPnPDescription::kMaxBytes, ' '));
    EXPECT_FALSE(UPnPDescription::parse(huge, url)) << "over the size cap";
}

TEST(SSDPAnswers, OnlyALocationOnTheSendersOwnHostCounts) {
    // One answer as received, the address it came from, and the URL expected; nullopt means the
    // answer is ignored.
    struct Case {
        std::string datagram;
        std::string source;
        std::optional<std::string> url;
    };
    const std::string ok = "HTTP/1.1 200 OK\r\nST: x\r\nLOCATION: http://10.0.0.7:49152/d.xml\r\n\r\n";
    // The accepted rows vary the header's case and the blanks around its value, which are trimmed.
    // A blank before the colon is refused.
    const std::vector<Case> cases{
        {ok, "10.0.0.7", "http://10.0.0.7:49152/d.xml"},
        {"HTTP/1.1 200 OK\r\nlocation:\t http://10.0.0.7/d.xml \r\n\r\n", "10.0.0.7", "http://10.0.0.7/d.xml"},
        {"HTTP/1.1 200 OK\r\nLoCaTiOn: http://10.0.0.7/d.xml\r\n\r\n", "10.0.0.7", "http://10.0.0.7/d.xml"},
        {"HTTP/1.1 200 OK\r\nLOCATION : http://10.0.0.7/d.xml\r\n\r\n", "10.0.0.7", std::nullopt},
        {ok, "10.0.0.8", std::nullopt},                                                  // someone else's URL
        {"HTTP/1.1 200 OK\r\nLOCATION: http://127.0.0.1:631/\r\n\r\n", "10.0.0.7", std::nullopt},
        {"HTTP/1.1 200 OK\r\nLOCATION: file:///etc/passwd\r\n\r\n", "10.0.0.7", std::nullopt},
        {"HTTP/1.1 200 OK\r\nLOCATION: http://10.0.0.7/\xff\r\n\r\n", "10.0.0.7", std::nullopt},  // not UTF-8
        {"HTTP/1.1 200 OK\r\nST: x\r\n\r\n", "10.0.0.7", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(SSDP::location(c.datagram, c.source), c.url) << c.datagram;
    // Compared as a whole string, so header order, each CRLF and the closing empty line all count.
    EXPECT_EQ(SSDP::request("urn:schemas-upnp-org:device:MediaRenderer:1"),
              "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 2\r\n"
              "ST: urn:schemas-upnp-org:device:MediaRenderer:1\r\nUSER-AGENT: Linux UPnP/1.1 Quavel/1.0\r\n\r\n");
}

}  // namespace
}  // namespace quavel
