/*
 * Builds the GET requests of the information services and words their transport failures for the
 * user; an HTTP error status is not looked at here.
 */
#include "Info/InfoHttp.h"

#include "Records/Loc.h"
#include "Version.h"

namespace quavel::InfoHttp {

std::string userAgent() { return std::string("Quavel/") + kVersion + " (Tolvane Software; Linux music player)"; }

Http::Request get(const std::string& url, double timeout, size_t maxBody, bool json) {
    Http::Request request;
    request.url = url;
    // The services' time-out is for a silent server; the whole answer gets longer.
    request.stallTimeout = timeout;
    // With a timeout of 10, a server may stay silent for 10 seconds, and a slow but steady answer
    // has 30 in all.
    request.timeout = timeout * 3;
    request.maxBody = maxBody;
    request.headers.emplace_back("User-Agent", userAgent());
    if (json) request.headers.emplace_back("Accept", "application/json");
    return request;
}

std::string describe(const Http::Response& response) {
    using F = Http::Failure;
    // The Spanish texts are what Loc::translate() looks up, so a change of wording here must be
    // made in the translations too.
    switch (response.failure) {
    case F::Timeout: return Loc::translate("Se agotó el tiempo de espera.");
    case F::Connect: return Loc::translate("No se pudo conectar con el servidor.");
    case F::TooLarge: return Loc::translate("La respuesta es demasiado grande.");
    case F::Tls:
    case F::PinRejected: return Loc::translate("No se pudo establecer una conexión segura con el servidor.");
    case F::Cancelled: return Loc::translate("Cancelado.");
    default: return Loc::translate("Se perdió la conexión con el servidor.");
    }
}

}  // namespace quavel::InfoHttp
