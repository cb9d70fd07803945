/*
 * Builds request addresses from already chosen parts and checks the form of links and identifiers.
 * make joins the pieces and sends names and values through encodeQuery, while path segments have
 * to be encoded by the caller beforehand. The checks look at the text alone and ask no server.
 */
#include "Info/InfoUrl.h"

#include "Platform/PercentEncoding.h"

namespace quavel::InfoUrl {

std::string encodeQuery(std::string_view text, bool keepPlus) { return percentEncode(text, keepPlus ? "+" : ""); }

std::string encodePathSegment(std::string_view text) { return percentEncode(text, "()!*',;=:@&$+"); }

std::string make(const std::string& base, const std::string& path, const Query& query) {
    std::string url = base + path;
    char sep = '?';
    for (const auto& [name, value] : query) {
        url += sep;
        // For the items inc = "a+b" and q = "a b" this gives "?inc=a+b&q=a%20b".
        url += encodeQuery(name) + "=" + encodeQuery(value, name == "inc");
        sep = '&';
    }
    return url;
}

bool isWebAddress(std::string_view url) {
    const auto startsWith = [&](std::string_view prefix) {
        // An address that is nothing but the prefix is refused too.
        if (url.size() <= prefix.size()) return false;
        for (size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
        return true;
    };
    if (!startsWith("http://") && !startsWith("https://")) return false;
    // The cast keeps bytes from 0x80 up from comparing as negative where char is signed.
    for (const char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
    return true;
}

bool isMbid(std::string_view id) {
    if (id.size() != 36) return false;
    for (size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!std::isdigit(static_cast<unsigned char>(c)) && !(c >= 'a' && c <= 'f')) {
            return false;
        }
    }
    return true;
}

bool isWikidataId(std::string_view id) {
    // The length test comes first so that id[1] exists; "Q0" and "Q042" are refused.
    if (id.size() < 2 || id.size() > 20 || id[0] != 'Q' || id[1] == '0') return false;
    for (size_t i = 1; i < id.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(id[i]))) return false;
    return true;
}

}  // namespace quavel::InfoUrl
