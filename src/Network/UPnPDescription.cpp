/*
 * Turns the XML a device serves about itself into a NetworkDevice with absolute URLs, or into
 * nothing. fetch() downloads the document and hands its body to parse() with the URL asked for, on
 * which relative references and the host check depend. parse() has gather() collect strings in one
 * walk, then picks services and an icon and passes their URLs through deviceURL(). No state
 * outlives a call.
 */
#include "Network/UPnPDescription.h"

#include <QUrl>
#include <QXmlStreamReader>

#include <vector>

#include "Platform/DecimalInteger.h"
#include "Platform/Http.h"

namespace quavel {
namespace {

constexpr auto kDeviceNS = QLatin1StringView("urn:schemas-upnp-org:device-1-0");

struct Service {
    QString type;
    std::optional<QString> control;
};

struct Icon {
    QString mime;
    int64_t width = 0;
    QString url;
};

// What the description says, gathered element by element.
struct Gathered {
    std::optional<QString> friendlyName, manufacturer, modelName, udn, urlBase, roomName;
    std::vector<Service> services;
    std::vector<Icon> icons;

    // PNG icons win over other types whatever their size, then the widest wins, the first of
    // equals. A JPEG of width 120 beside PNGs of 48 and 96 gives the PNG of 96.
    std::optional<QString> bestIcon() const {
        std::vector<const Icon*> kept;
        for (const Icon& i : icons)
            if (!i.url.isEmpty()) kept.push_back(&i);
        const bool anyPng = std::any_of(kept.begin(), kept.end(), [](const Icon* i) { return i->mime.contains("png"); });
        const Icon* best = nullptr;
        for (const Icon* i : kept)
            if ((!anyPng || i->mime.contains("png")) && (!best || i->width > best->width)) best = i;
        if (!best) return std::nullopt;
        return best->url;
    }
};

// The reader uses the caller's bytes uncopied, so they must stay in place during the walk. A
// syntax error ends the loop, and what was gathered before it is kept.
std::optional<Gathered> gather(std::string_view bytes) {
    QXmlStreamReader xml(QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())));
    Gathered g;
    QString text;
    std::optional<Service> service;
    std::optional<Icon> icon;
    int depthDevice = 0;
    bool first = true;
    // The root device has depth 1 and embedded ones more, so an embedded device's name cannot
    // stand in for the root's; the first value stays.
    auto setOnce = [&](std::optional<QString>& field, const QString& value) {
        if (depthDevice == 1 && !field) field = value;
    };
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        // A DTD comes before the root element, so stopping there leaves `first` set and gives
        // none. At an entity reference, the fields gathered so far stand.
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) break;
        if (token == QXmlStreamReader::StartElement) {
            if (first && (xml.namespaceUri() != kDeviceNS || xml.name() != QLatin1StringView("root"))) return std::nullopt;
            first = false;
            text.clear();
            const auto name = xml.name();
            // Services are taken at any depth, since the renderer may be an embedded device; icons
            // come from the root device only.
            if (name == QLatin1StringView("service")) service = Service{};
            else if (name == QLatin1StringView("icon") && depthDevice == 1) icon = Icon{};
            else if (name == QLatin1StringView("device")) ++depthDevice;
        } else if (token == QXmlStreamReader::Characters) {
            if (!xml.isCDATA()) text += xml.text();
        } else if (token == QXmlStreamReader::EndElement) {
            const QString value = text.trimmed();
            const auto name = xml.name();
            if (icon && name == QLatin1StringView("mimetype")) icon->mime = value;
            else if (icon && name == QLatin1StringView("width")) icon->width = parseDecimalInteger(value.toStdString()).value_or(0);
            else if (icon && name == QLatin1StringView("url")) icon->url = value;
            else if (name == QLatin1StringView("icon") && icon) g.icons.push_back(*std::exchange(icon, std::nullopt));
            else if (service && name == QLatin1StringView("serviceType")) service->type = value;
            else if (service && name == QLatin1StringView("controlURL")) service->control = value;
            else if (name == QLatin1StringView("service") && service) g.services.push_back(*std::exchange(service, std::nullopt));
            else if (name == QLatin1StringView("friendlyName")) setOnce(g.friendlyName, value);
            else if (name == QLatin1StringView("manufacturer")) setOnce(g.manufacturer, value);
            else if (name == QLatin1StringView("modelName")) setOnce(g.modelName, value);
            else if (name == QLatin1StringView("UDN")) setOnce(g.udn, value);
            else if (name == QLatin1StringView("URLBase")) g.urlBase = value;
            else if (name == QLatin1StringView("roomName") && !g.roomName && !value.isEmpty()) g.roomName = value;
            else if (name == QLatin1StringView("device")) --depthDevice;
            text.clear();
        }
    }
    if (first) return std::nullopt;
    return g;
}

// A URL of the device: `reference` resolved against base, kept only when it
// is plain http on the device's own host.
std::optional<std::string> deviceURL(const QUrl& base, const QString& reference, const QUrl& description) {
    // A relative reference borrows from the base: "/control" on a base at port 8080 keeps that
    // port. The host is compared with the description's, not the base's, so a URLBase naming
    // another host cannot lead requests there. The port may differ.
    const QUrl resolved = base.resolved(QUrl(reference));
    if (!resolved.isValid() || resolved.scheme() != QLatin1StringView("http") ||
        resolved.host().compare(description.host(), Qt::CaseInsensitive) != 0 || !resolved.userInfo().isEmpty())
        return std::nullopt;
    return resolved.toString(QUrl::FullyEncoded).toStdString();
}

// Matches part of the type, so the version does not matter: "AVTransport:1" and "AVTransport:2"
// both fit. The result points into `services`.
const Service* firstService(const std::vector<Service>& services, const char* kind) {
    for (const Service& s : services)
        if (s.type.contains(QLatin1StringView(kind))) return &s;
    return nullptr;
}

}  // namespace

std::optional<NetworkDevice> UPnPDescription::parse(std::string_view bytes, const std::string& url) {
    if (bytes.size() > kMaxBytes) return std::nullopt;
    const QUrl description(QString::fromStdString(url));
    if (!description.isValid() || description.scheme() != QLatin1StringView("http") || description.host().isEmpty())
        return std::nullopt;
    const auto g = gather(bytes);
    if (!g) return std::nullopt;

    const Service* av = firstService(g->services, "AVTransport");
    if (!av || !av->control) return std::nullopt;
    QUrl base = description;
    if (g->urlBase) {
        const QUrl given(*g->urlBase);
        if (given.isValid() && !given.isRelative()) base = given;
    }
    NetworkDevice::UPnP kind;
    const auto avURL = deviceURL(base, *av->control, description);
    if (!avURL) return std::nullopt;
    kind.avTransport = *avURL;
    // Optional, unlike AVTransport: without a usable URL `rendering` stays empty, and
    // UPnPOwed::owe() then records nothing for the device.
    if (const Service* rc = firstService(g->services, "RenderingControl"); rc && rc->control)
        kind.rendering = deviceURL(base, *rc->control, description);

    NetworkDevice d;
    QString name = g->roomName.value_or(g->friendlyName.value_or(
        description.host().isEmpty() ? QStringLiteral("UPnP") : description.host()));
    if (!g->roomName) {
        // Three or more parts give the second: "A - Kitchen - B" becomes "Kitchen", while "Kitchen
        // - B" stays whole.
        const QStringList parts = name.split(QStringLiteral(" - "));
        if (parts.size() >= 3) name = parts[1];
    }
    d.name = name.toStdString();
    // UPnPOwed keys its stored debts by this id. Without a UDN it is the description's URL, and
    // changes when that does.
    d.id = g->udn ? g->udn->toStdString() : description.toString(QUrl::FullyEncoded).toStdString();
    QStringList model;
    if (g->manufacturer) model << *g->manufacturer;
    if (g->modelName) model << *g->modelName;
    d.model = model.join(' ').toStdString();
    d.host = description.host().toStdString();
    d.port = description.port(80);
    d.kind = kind;
    if (const auto icon = g->bestIcon()) d.iconURL = deviceURL(base, *icon, description);
    return d;
}

UPnPDescription::Fetched UPnPDescription::fetch(const std::string& url, const Http& http, double timeout,
                                                const std::atomic<bool>* cancel) {
    Http::Request request;
    request.cancel = cancel;
    request.url = url;
    request.timeout = timeout;
    request.maxBody = kMaxBytes;
    // parse() checks hosts against the URL asked for, so the document must come from there, not
    // from where a redirect leads.
    request.followRedirects = false;
    const Http::Response response = http.perform(request);
    // Only a timeout sets timedOut; other failures, other statuses and unusable documents all give
    // no device and false.
    if (response.failure == Http::Failure::Timeout) return {std::nullopt, true};
    if (response.failure != Http::Failure::None || response.status != 200) return {};
    return {parse(response.body, url)};
}

}  // namespace quavel
