/*
 * Builds the fallback page as one HTML string with inline styles, passing both inserted texts
 * through the same escaping step first.
 */
#include "UI/WebRemote/OfflinePage.h"

namespace quavel::OfflinePage {
namespace {

// Works in a single pass over the input, so the ampersands it writes are not escaped again: "a<b"
// becomes "a&lt;b". Other bytes are copied unchanged, which keeps UTF-8 text intact.
std::string escaped(const std::string& text) {
    std::string out;
    // Only a lower bound, as replacements make the result longer.
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

// Not translated: it stands in for the other computer's own page.
std::string html(const std::string& error, const std::string& base) {
    return "<body style=\"background:#0D0C0B;color:#eee;font:15px sans-serif;padding:28px\">\n"
           "<h2 style=\"font-weight:600\">No se pudo abrir el mando del otro ordenador</h2>\n"
           "<p style=\"color:#aaa\">" + escaped(error) + "</p>"
           "<p style=\"color:#777;font:12px 'JetBrains Mono',monospace\">" + escaped(base) + "</p>\n"
           "<p style=\"color:#aaa\">Comprueba que Quavel está abierta en el otro ordenador y vuelve a abrir esta "
           "ventana.</p>\n</body>";
}

}  // namespace quavel::OfflinePage
