// SOAP envelopes and replies, time texts and DIDL-Lite, as devices read and
// write them; replies from fixture files, hostile ones among them.

#include <gtest/gtest.h>

#include "Network/FlatXML.h"
#include "Network/UPnPSoap.h"
#include "support/AudioFixtures.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

std::string fixture(const std::string& name) { return test::readFile(test::fixturePath("upnp/" + name)); }

// The arguments go in as Extra, Target, InstanceID, Unit and must come out as InstanceID, Unit,
// Target, with Extra, which has no place in the action's order, last.
TEST(UPnPSoap, EnvelopeOrdersArgumentsAndEscapesValues) {
    const std::string body = UPnPSoap::envelope(
        "AVTransport", "Seek", {{"Extra", "x"}, {"Target", "0:01:35"}, {"InstanceID", "0"}, {"Unit", "REL_TIME"}});
    // One unbroken string covers the action element and both closing tags, so a reordered, missing
    // or additional argument makes the search fail.
    EXPECT_NE(body.find("<u:Seek xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\">"
                        "<InstanceID>0</InstanceID><Unit>REL_TIME</Unit><Target>0:01:35</Target><Extra>x</Extra>"
                        "</u:Seek></s:Body></s:Envelope>"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\""), std::string::npos);
    EXPECT_NE(body.find("s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\""), std::string::npos);
    EXPECT_EQ(UPnPSoap::actionHeader("AVTransport", "Play"), "\"urn:schemas-upnp-org:service:AVTransport:1#Play\"");

    // The ampersand and angle brackets become entities and the apostrophe stays as it is. The
    // control character \x01 must vanish: XML 1.0 does not allow it, even as a character
    // reference.
    const std::string escaped = UPnPSoap::envelope("AVTransport", "X", {{"CurrentURI", "a&b <c> 'd'\x01"}});
    EXPECT_NE(escaped.find("<CurrentURI>a&amp;b &lt;c&gt; 'd'</CurrentURI>"), std::string::npos) << escaped;
}

TEST(UPnPSoap, MetadataTravelsEscapedOnceMoreInsideTheEnvelope) {
    Track t;
    t.title = "Rock & Roll";
    const std::string didl = UPnPSoap::didl(t, "http://10.0.0.2:5000/m/abc/track.flac");
    const std::string body = UPnPSoap::envelope("AVTransport", "SetAVTransportURI", {{"CurrentURIMetaData", didl}});
    // The title is escaped twice, its tags once: & becomes &amp; in the DIDL text, then &amp;amp;
    // in the envelope, while <dc:title> becomes &lt;dc:title&gt;.
    EXPECT_NE(body.find("&lt;dc:title&gt;Rock &amp;amp; Roll&lt;/dc:title&gt;"), std::string::npos) << body;
    // And it reads back to the very document.
    EXPECT_EQ(FlatXML::parse(body).at("CurrentURIMetaData"), didl);
}

TEST(UPnPSoap, DidlDescribesTheTrackAndItsResource) {
    Track flac;
    flac.id = 42;
    flac.title = "Title \"quoted\"";
    flac.artist = "Artist";
    flac.album = "Album";
    // 3725.9 is 3600 + 2 * 60 + 5.9, and the duration expected below is 1:02:05.000: the fraction
    // is dropped, not rounded, though the milliseconds are still written.
    flac.duration = 3725.9;
    flac.sampleRate = 44100;
    flac.bitDepth = 16;
    flac.channels = 2;
    flac.size = 123456;
    const std::string d = UPnPSoap::didl(flac, "http://10.0.0.2:5000/m/abc/track.flac");
    // rfind with position 0 can match only at the very start, so this checks what the document
    // begins with, not merely what it contains.
    EXPECT_EQ(d.rfind("<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\"", 0), 0u) << d;
    EXPECT_NE(d.find("xmlns:dc=\"http://purl.org/dc/elements/1.1/\""), std::string::npos);
    EXPECT_NE(d.find("<item id=\"42\" parentID=\"0\" restricted=\"1\"><dc:title>Title &quot;quoted&quot;</dc:title>"),
              std::string::npos)
        << d;
    // The one artist field fills both dc:creator and upnp:artist.
    EXPECT_NE(d.find("<dc:creator>Artist</dc:creator><upnp:artist>Artist</upnp:artist><upnp:album>Album</upnp:album>"
                     "<upnp:class>object.item.audioItem.musicTrack</upnp:class>"),
              std::string::npos)
        << d;
    EXPECT_NE(d.find("<res protocolInfo=\"http-get:*:audio/flac:DLNA.ORG_OP=01;DLNA.ORG_FLAGS="
                     "01700000000000000000000000000000\" duration=\"1:02:05.000\" sampleFrequency=\"44100\" "
                     "bitsPerSample=\"16\" nrAudioChannels=\"2\" size=\"123456\">http://10.0.0.2:5000/m/abc/track.flac</res>"),
              std::string::npos)
        << d;

    // The copy still has its sample rate of 44100 and gets a bit depth of 1, yet neither may be
    // written for DSD. The size is left out because it is 0, meaning unknown, and the channels
    // stay.
    Track dsd = flac;
    dsd.isDSD = true;
    dsd.bitDepth = 1;
    dsd.size = 0;
    const std::string e = UPnPSoap::didl(dsd, "http://10.0.0.2:5000/m/abc/track.dsf");
    EXPECT_NE(e.find("audio/x-dsf"), std::string::npos);
    for (const char* absent : {"sampleFrequency", "bitsPerSample", "size="}) EXPECT_EQ(e.find(absent), std::string::npos) << absent;
    EXPECT_NE(e.find("nrAudioChannels=\"2\""), std::string::npos);
}

TEST(UPnPSoap, TimeTexts) {
    // Fractions are cut off, so 3599.999 stays at 0:59:59. Hours do not wrap at a day: 90000 /
    // 3600 gives 25. Negative, NaN and infinite inputs all give zero.
    for (const auto& [in, out] : std::vector<std::pair<double, std::string>>{
             {3725.9, "1:02:05"}, {59.99, "0:00:59"}, {90000, "25:00:00"}, {-5, "0:00:00"},
             {std::nan(""), "0:00:00"}, {3599.999, "0:59:59"}, {INFINITY, "0:00:00"}})
        EXPECT_EQ(UPnPSoap::hms(in), out) << in;
    // Here the value is rounded to milliseconds, and that has to happen before it is split:
    // 3599.9996 becomes 3600.000 and carries through to 1:00:00.000, where splitting first would
    // leave 60 in the seconds field.
    for (const auto& [in, out] : std::vector<std::pair<double, std::string>>{
             {5.72, "0:00:05.720"}, {3599.9996, "1:00:00.000"}, {61, "0:01:01.000"}, {-1, "0:00:00.000"},
             {std::nan(""), "0:00:00.000"}})
        EXPECT_EQ(UPnPSoap::seekTarget(in), out) << in;
    struct Case {
        std::string text;
        std::optional<double> seconds;
    };
    // Pieces that are empty or not numbers are skipped, so "1:x:2:3" still reads as 1:2:3, or 3600
    // + 120 + 3 = 3723. Fewer than three numbers give no value rather than 0, which would look
    // like a real position.
    for (const Case& c : std::vector<Case>{{"0:03:25", 205}, {"0:03:25.500", 205.5}, {"1:2:3", 3723}, {"03:25", std::nullopt},
                                           {"::1:2:3", 3723}, {"1:x:2:3", 3723}, {"NOT_IMPLEMENTED", std::nullopt}, {"", std::nullopt}})
        EXPECT_EQ(UPnPSoap::seconds(c.text), c.seconds) << c.text;
}

TEST(UPnPSoap, RepliesFromDevices) {
    struct Case {
        std::string file;
        long status;
        std::optional<std::string> error;
        std::map<std::string, std::string> some;  // entries that must be there
        // Keys that must not appear among the values.
        std::vector<std::string> absent;
    };
    // The same file under status 204 is an error, yet its values are still read. For the fault,
    // the error is the device's own description, not the faultstring. The last two replies give
    // neither an error nor the value, so callers must cope with a missing key even when no error
    // is set.
    const std::vector<Case> cases{
        {"transportinfo.xml", 200, std::nullopt,
         {{"CurrentTransportState", "PLAYING"}, {"CurrentTransportStatus", "OK"}, {"Note", "a & b <c>"}}, {}},
        {"fault.xml", 500, "Illegal MIME-type", {{"errorCode", "714"}, {"faultstring", "UPnPError"}}, {}},
        {"transportinfo.xml", 204, "error 204", {{"CurrentSpeed", "1"}}, {}},
        {"wrongenvelope.xml", 200, std::nullopt, {}, {"CurrentTransportState"}},
        {"dtdreply.xml", 200, std::nullopt, {}, {"RelTime"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " " + std::to_string(c.status));
        const UPnPSoap::Reply r = UPnPSoap::read(c.status, fixture(c.file));
        EXPECT_EQ(r.error, c.error);
        for (const auto& [k, v] : c.some) EXPECT_EQ(r.values.count(k) ? r.values.at(k) : "<none>", v) << k;
        for (const auto& k : c.absent) EXPECT_EQ(r.values.count(k), 0u) << k;
    }
    // With no fault to read in the body, the error falls back to the status number.
    EXPECT_EQ(UPnPSoap::read(500, "<html>oops").error, "error 500");
    // Cut in the middle: what came before the break counts.
    const std::string whole = fixture("transportinfo.xml");
    // Ten characters into the tag leaves the text ending in "<CurrentTr", inside a tag name, after
    // the state element has been closed.
    const std::string cut = whole.substr(0, whole.find("<CurrentTransportStatus>") + 10);
    EXPECT_EQ(UPnPSoap::read(200, cut).values.count("CurrentTransportState"), 1u);
}

}  // namespace
}  // namespace quavel
