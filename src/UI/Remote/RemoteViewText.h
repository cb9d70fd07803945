#pragma once
// What the phone-remote window writes, apart from its widgets: the pairing
// code in two groups, the countdown, the symbol and texts of each state of
// access from outside the home, a device's symbol and its dates. Texts come
// translated. Any thread.

#include <optional>
#include <string>

#include "Remote/RemoteDevice.h"
#include "Remote/RemoteState.h"

namespace quavel::RemoteViewText {

// "123 456" for six characters ("--- ---" for the placeholder); any other length unchanged.
std::string groupedCode(const std::string& code);

// "caducado" below one second left, else "caduca en M:SS" (whole seconds, truncated).
std::string countdown(double expires, double now);

enum class Tint { good, muted, warn };
struct Icon {
    std::string symbol;
    Tint tint;
    bool operator==(const Icon&) const = default;
};
Icon statusIcon(const InternetStatus& status);

struct Status {
    std::string title;
    std::optional<std::string> detail;
    bool operator==(const Status&) const = default;
};
// `tlsPort` is the port a user opens by hand on the router.
Status statusText(const InternetStatus& status, int tlsPort = 47900);

// The symbol of the kind a device told when it paired: "iphone", "ipad",
// "laptopcomputer" for a computer's web browser, "desktopcomputer" for
// another computer's Quavel. Never by its name, which the user chose.
std::string deviceSymbol(RemoteDevice::Kind kind);

// "Emparejado <date, time> · visto <relative>" in the program's language.
std::string deviceCaption(const RemoteDevice& device, double now);

// A date with a short time ("13 dic 2026, 0:45"), in the local time zone.
std::string shortDateTime(double seconds, const std::string& language);
// How long ago, in words ("hace 5 minutos", "ayer", "ahora").
std::string relativeDate(double seconds, double now, const std::string& language);

}  // namespace quavel::RemoteViewText
