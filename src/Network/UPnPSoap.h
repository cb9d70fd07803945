#pragma once
// The messages of UPnP AV control: SOAP 1.1 envelopes for AVTransport and
// RenderingControl actions, their replies, the H:MM:SS time texts and the
// DIDL-Lite metadata that describes a track to a renderer. Every text that
// goes into a document is escaped by the XML writer; characters XML cannot
// carry are dropped. Pure; any thread.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Records/Track.h"

namespace quavel {

struct UPnPSoap {
    using Arguments = std::vector<std::pair<std::string, std::string>>;

    // A device's answer to one action.
    struct Reply {
        std::map<std::string, std::string> values;  // the reply's leaf elements
        std::optional<std::string> error;           // set unless the device answered 200
        long status = 0;                            // the HTTP status; 0: the device was not reached
        // When the answer came (monotonic seconds), stamped on the thread
        // that took it from the device, however late the main thread takes
        // it after; 0: not stamped.
        double answeredAt = 0;
    };

    // "urn:schemas-upnp-org:service:<service>:1".
    static std::string serviceType(std::string_view service);
    // The SOAPACTION header value, quotes included.
    static std::string actionHeader(std::string_view service, std::string_view action);
    // The request body. Arguments go out in the order devices expect
    // (InstanceID, Channel, CurrentURI, CurrentURIMetaData, NextURI,
    // NextURIMetaData, Speed, Unit, Target, DesiredVolume, then any other in
    // the given order).
    static std::string envelope(std::string_view service, std::string_view action, Arguments arguments);
    // Reads an HTTP answer: 200 gives the reply's values; any other status
    // the device's errorDescription, else "error <status>".
    static Reply read(long status, std::string_view body);

    // "H:MM:SS", truncated to whole seconds; negative or not a number: 0:00:00.
    static std::string hms(double seconds);
    // A Seek target: "H:MM:SS.mmm", to the millisecond; as hms otherwise.
    static std::string seekTarget(double seconds);
    // Seconds of an "H:MM:SS[.fff]" text (three numbers after dropping empty
    // and unreadable pieces); none otherwise.
    static std::optional<double> seconds(std::string_view text);
    // The DIDL-Lite document that describes track, fetched from url.
    static std::string didl(const Track& track, const std::string& url);
};

}  // namespace quavel
