/*
 * Turns the remote's raw state into text and symbol names for display, with no state of its own.
 * The pairing code and its expiry become short strings, an InternetStatus becomes an icon plus a
 * title and optional detail, and a RemoteDevice becomes a symbol and a caption. The caption is
 * built from the two date functions, which take the language as an argument and give an empty
 * string when ICU fails. The current time is passed in by the caller, so results can be repeated
 * with a fixed clock.
 */
#include "UI/Remote/RemoteViewText.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "Platform/DateText.h"
#include "Records/Loc.h"
#include "Records/SessionLocale.h"

namespace quavel::RemoteViewText {

std::string groupedCode(const std::string& code) {
    if (code.size() != 6) return code;
    return code.substr(0, 3) + " " + code.substr(3);
}

std::string countdown(double expires, double now) {
    const double left = std::trunc(expires - now);
    // Negated so that a NaN difference also counts as expired and never reaches the integer cast
    // below.
    if (!(left >= 1)) return "caducado";  // shown alike in every language
    const long long seconds = (long long)left;
    char rest[8];
    // Two digits keep the width steady: 125.9 seconds left truncates to 125 and shows as 2:05.
    std::snprintf(rest, sizeof rest, "%02lld", seconds % 60);
    return Loc::translate("caduca en %@:%@", {std::to_string(seconds / 60), rest});
}

Icon statusIcon(const InternetStatus& status) {
    using K = InternetStatus::Kind;
    switch (status.kind) {
        case K::reachable: return {"checkmark.circle.fill", Tint::good};
        case K::off: return {"circle", Tint::muted};
        case K::starting: return {"hourglass", Tint::muted};
        // The failing kinds are listed instead of using a default, so the compiler can warn when a
        // new kind is added. They leave the switch for the shared warning icon.
        case K::cgnat:
        case K::unreachable:
        case K::error:
        case K::noRouter: break;
    }
    return {"exclamationmark.triangle.fill", Tint::warn};
}

Status statusText(const InternetStatus& status, int tlsPort) {
    using K = InternetStatus::Kind;
    // What the detail holds depends on the kind: the address for cgnat and reachable, what the
    // router opened for unreachable, and the message itself for error.
    const std::string& v = status.detail;
    switch (status.kind) {
        case K::off: return {Loc::translate("Desactivado"), std::nullopt};
        case K::starting:
            return {Loc::translate("Preparando el acceso…"),
                    Loc::translate("Abriendo el puerto en el router y comprobándolo desde Internet.")};
        case K::noRouter:
            // The port named is the one the listener really has (it moves up when the first is taken).
            return {Loc::translate("El router no ha abierto el puerto solo"),
                    Loc::translate("Activa UPnP o NAT-PMP en el router, o abre a mano el puerto %@ (TCP) hacia este "
                                   "ordenador y pulsa Comprobar: Quavel detecta solo que está abierto.",
                                   {std::to_string(tlsPort)})};
        case K::cgnat:
            return {Loc::translate("Tu operador comparte la dirección pública"),
                    Loc::translate("El router informa de %@, que no es una dirección pública propia (CGNAT). Desde fuera "
                                   "no se puede llegar; pide a tu operador una IP pública o usa una VPN.",
                                   {v})};
        case K::unreachable:
            return {Loc::translate("El puerto no responde desde Internet"),
                    Loc::translate("El router dice que ha abierto %@, pero desde fuera no contesta. Puede haber un "
                                   "cortafuegos en el router o en el operador.",
                                   {v})};
        case K::reachable:
            return {Loc::translate("Listo: tu biblioteca es accesible desde fuera"),
                    Loc::translate("Dirección pública %@. Solo entran dispositivos emparejados.", {v})};
        case K::error: break;
    }
    // The detail goes out as it came, without translation here. When it is empty the optional
    // still holds an empty string, unlike off, which has none.
    return {Loc::translate("No se pudo activar"), v};
}

std::string deviceSymbol(RemoteDevice::Kind kind) {
    switch (kind) {
        case RemoteDevice::Kind::phone: return "iphone";
        case RemoteDevice::Kind::tablet: return "ipad";
        case RemoteDevice::Kind::browser: return "laptopcomputer";
        case RemoteDevice::Kind::computer: return "desktopcomputer";
    }
    // Reached only by a value outside the enumerators, for example one cast from a number.
    return "iphone";
}

std::string shortDateTime(double seconds, const std::string& language) {
    try {
        return DateText::format(seconds, DateText::Style::medium, DateText::Style::shortStyle, language);
    } catch (const IcuError&) {
        return {};
    }
}

std::string relativeDate(double seconds, double now, const std::string& language) {
    // A date ahead of now, as after a clock change, counts as zero seconds ago instead of giving a
    // future phrase.
    const double ago = std::max(0.0, now - seconds);
    struct Step {
        double below;
        double size;
        DateText::Unit unit;
    };
    using enum DateText::Unit;
    // Ordered by rising limit, since the first step whose limit lies above the age wins. The
    // infinite last limit ends the search for every finite age.
    static constexpr Step steps[] = {
        {60, 1, second},           {3600, 60, minute},
        {86400, 3600, hour},        {7 * 86400, 86400, day},
        {30 * 86400, 7 * 86400, week}, {365 * 86400, 30 * 86400, month},
        {INFINITY, 365 * 86400, year},
    };
    const Step* step = steps;
    while (ago >= step->below) ++step;
    try {
        // Negative amounts mean the past. 300 seconds falls in the minute step and gives -5; ten
        // days falls in the week step, where 10/7 rounds down to give -1.
        return DateText::relative(-std::floor(ago / step->size), step->unit, language, false);
    } catch (const IcuError&) {
        return {};
    }
}

std::string deviceCaption(const RemoteDevice& device, double now) {
    // Read once so that both dates in the caption use the same language.
    const std::string language = SessionLocale::icu();
    return Loc::translate("Emparejado %@ · visto %@",
                          {shortDateTime(device.created, language), relativeDate(device.lastSeen, now, language)});
}

}  // namespace quavel::RemoteViewText
