/*
 * Turns player requests into the text a renderer is sent, and its answers back into values.
 * envelope and actionHeader both take the service name through serviceType, so the namespace in
 * the body and the one in the header agree when given the same service and action. read goes the
 * other way, and seconds undoes the time texts that hms and seekTarget write. A didl document
 * passed to envelope as an argument value is escaped once more there, as plain text inside its
 * element. Nothing is kept between calls.
 */
#include "Network/UPnPSoap.h"

#include <QXmlStreamWriter>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "Network/FlatXML.h"
#include "Network/MediaServer.h"

namespace quavel {
namespace {

constexpr std::string_view kEnvelopeNS = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr std::string_view kEncodingNS = "http://schemas.xmlsoap.org/soap/encoding/";
constexpr std::string_view kDidlNS = "urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/";
constexpr std::string_view kDcNS = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kUpnpNS = "urn:schemas-upnp-org:metadata-1-0/upnp/";

constexpr std::array<std::string_view, 10> kArgumentOrder{
    "InstanceID", "Channel", "CurrentURI", "CurrentURIMetaData", "NextURI",
    "NextURIMetaData", "Speed", "Unit", "Target", "DesiredVolume",
};

// The rank is the index in kArgumentOrder: InstanceID gives 0, Speed 6. Any name not listed gives
// 99, which has to stay above the last index for such names to sort to the end.
int rank(std::string_view name) {
    const auto it = std::find(kArgumentOrder.begin(), kArgumentOrder.end(), name);
    return it == kArgumentOrder.end() ? 99 : int(it - kArgumentOrder.begin());
}

QString q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// XML 1.0 cannot carry most control characters, not even escaped; a tag
// holding one would make the device refuse the whole document.
QString xmlText(std::string_view text) {
    QString s = q(text);
    // The test runs on UTF-16 units, so surrogate pairs pass untouched and characters beyond the
    // basic plane survive.
    s.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return (u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF;
    });
    return s;
}

}  // namespace

std::string UPnPSoap::serviceType(std::string_view service) {
    return "urn:schemas-upnp-org:service:" + std::string(service) + ":1";
}

std::string UPnPSoap::actionHeader(std::string_view service, std::string_view action) {
    return "\"" + serviceType(service) + "#" + std::string(action) + "\"";
}

std::string UPnPSoap::envelope(std::string_view service, std::string_view action, Arguments arguments) {
    // The sort must be stable: unlisted names all tie at 99, and only stability keeps them in the
    // caller's order.
    std::stable_sort(arguments.begin(), arguments.end(),
                     [](const auto& a, const auto& b) { return rank(a.first) < rank(b.first); });
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument(QStringLiteral("1.0"));
    // Declared before the element is opened, so the writer puts the declaration on Envelope and
    // uses the prefix s for the names in this namespace that follow.
    w.writeNamespace(q(kEnvelopeNS), QStringLiteral("s"));
    w.writeStartElement(q(kEnvelopeNS), QStringLiteral("Envelope"));
    w.writeAttribute(q(kEnvelopeNS), QStringLiteral("encodingStyle"), q(kEncodingNS));
    w.writeStartElement(q(kEnvelopeNS), QStringLiteral("Body"));
    // The action's namespace is declared on the action itself, where devices look for it.
    w.writeStartElement(q("u:" + std::string(action)));
    w.writeAttribute(QStringLiteral("xmlns:u"), q(serviceType(service)));
    for (const auto& [name, value] : arguments) w.writeTextElement(q(name), xmlText(value));
    // Closes whatever is still open: the action, Body and Envelope.
    w.writeEndDocument();
    return out.trimmed().toStdString();
}

UPnPSoap::Reply UPnPSoap::read(long status, std::string_view body) {
    Reply r;
    r.status = status;
    // Parsed whatever the status, because an error answer carries its errorDescription in the body
    // too.
    r.values = FlatXML::parse(body, FlatXML::Root{kEnvelopeNS, "Envelope"});
    if (status != 200) {
        const auto it = r.values.find("errorDescription");
        r.error = it != r.values.end() ? it->second : "error " + std::to_string(status);
    }
    return r;
}

std::string UPnPSoap::hms(double seconds) {
    // The cap keeps the cast to int64_t in range; infinity counts as 0, like NaN. For example
    // 3725.9 becomes 3725 and prints as 1:02:05, with the hours unpadded.
    const double v = std::isfinite(seconds) && seconds > 0 ? std::min(seconds, 1e15) : 0;
    const auto s = int64_t(v);
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    return text;
}

std::string UPnPSoap::seekTarget(double seconds) {
    const double v = std::isfinite(seconds) && seconds > 0 ? std::min(seconds, 1e15) : 0;
    // Rounding to milliseconds comes before the split, so a carry reaches the seconds: 59.9996
    // gives 60000 ms and "0:01:00.000". Even at the cap, 1e18 ms still fits int64_t.
    const auto ms = int64_t(std::llround(v * 1000));
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03lld", static_cast<long long>(ms % 1000));
    return hms(double(ms / 1000)) + fraction;
}

std::optional<double> UPnPSoap::seconds(std::string_view text) {
    std::vector<double> numbers;
    size_t start = 0;
    // With no colon left, end is clamped to the text's size and start then passes it, which ends
    // the loop; an empty text makes one pass and yields nothing.
    while (start <= text.size()) {
        const size_t end = std::min(text.find(':', start), text.size());
        const std::string_view piece = text.substr(start, end - start);
        double value = 0;
        const auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        // A number must fill its whole piece, so "25s" is dropped; the finite test is needed
        // because from_chars also accepts "inf" and "nan".
        if (!piece.empty() && ec == std::errc() && ptr == piece.data() + piece.size() && std::isfinite(value))
            numbers.push_back(value);
        start = end + 1;
    }
    if (numbers.size() != 3) return std::nullopt;
    // "0:03:25.500" gives 0 + 180 + 25.5 = 205.5. Minutes and seconds are not held below 60.
    return numbers[0] * 3600 + numbers[1] * 60 + numbers[2];
}

std::string UPnPSoap::didl(const Track& track, const std::string& url) {
    // The query and fragment are cut first, or they would end up in the extension that picks the
    // MIME type.
    const std::string path = url.substr(0, url.find_first_of("?#"));
    const std::string mime = MediaServer::mime(std::filesystem::path(path).extension().string());
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeDefaultNamespace(q(kDidlNS));
    w.writeNamespace(q(kDcNS), QStringLiteral("dc"));
    w.writeNamespace(q(kUpnpNS), QStringLiteral("upnp"));
    w.writeStartElement(q(kDidlNS), QStringLiteral("DIDL-Lite"));
    w.writeStartElement(q(kDidlNS), QStringLiteral("item"));
    w.writeAttribute(QStringLiteral("id"), QString::number(track.id));
    w.writeAttribute(QStringLiteral("parentID"), QStringLiteral("0"));
    w.writeAttribute(QStringLiteral("restricted"), QStringLiteral("1"));
    w.writeTextElement(q(kDcNS), QStringLiteral("title"), xmlText(track.displayTitle()));
    w.writeTextElement(q(kDcNS), QStringLiteral("creator"), xmlText(track.displayArtist()));
    w.writeTextElement(q(kUpnpNS), QStringLiteral("artist"), xmlText(track.displayArtist()));
    w.writeTextElement(q(kUpnpNS), QStringLiteral("album"), xmlText(track.displayAlbum()));
    w.writeTextElement(q(kUpnpNS), QStringLiteral("class"), QStringLiteral("object.item.audioItem.musicTrack"));
    w.writeStartElement(q(kDidlNS), QStringLiteral("res"));
    // The attributes of res must all be written before its text, since the writer closes the start
    // tag at the first character.
    w.writeAttribute(QStringLiteral("protocolInfo"),
                     q("http-get:*:" + mime + ":DLNA.ORG_OP=01;DLNA.ORG_FLAGS=01700000000000000000000000000000"));
    w.writeAttribute(QStringLiteral("duration"), q(hms(track.duration) + ".000"));
    if (track.sampleRate > 0 && !track.isDSD)
        w.writeAttribute(QStringLiteral("sampleFrequency"), QString::number(track.sampleRate));
    if (track.bitDepth > 1) w.writeAttribute(QStringLiteral("bitsPerSample"), QString::number(track.bitDepth));
    if (track.channels > 0) w.writeAttribute(QStringLiteral("nrAudioChannels"), QString::number(track.channels));
    if (track.size > 0) w.writeAttribute(QStringLiteral("size"), QString::number(track.size));
    w.writeCharacters(xmlText(url));
    w.writeEndDocument();
    return out.trimmed().toStdString();
}

}  // namespace quavel
