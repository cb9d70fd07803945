/*
 * Turns the bytes of a header block into an HTTPRequest and works out the body length that block
 * announces. parseHead refuses text that is not UTF-8, splits it into lines and words, stores the
 * headers, and hands the second word to readTarget for the path and query. HTTPIntake calls
 * parseHead and then contentLength as bytes arrive, while parse runs a whole buffer through an
 * intake of its own. The helpers keep no state between calls.
 */
#include "Platform/HTTPRequest.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Platform/HTTPIntake.h"
#include "Platform/PercentEncoding.h"
#include "Platform/Utf8.h"
#include "Platform/Trim.h"
#include "Platform/Text.h"

namespace quavel {
namespace {

bool isAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// ASCII names are folded byte by byte; a name with other letters is left to Text::lower.
std::string lowerName(std::string_view name) {
    if (!isAscii(name)) return Text::lower(name);
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

std::string upperAscii(std::string_view word) {
    std::string out(word);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

// --- the request target, read as RFC 3986 components of "http://localhost" + target

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool isUnreservedOrSubDelim(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-._~!$&'()*+,;=").find(c) != std::string_view::npos;
}

// Every byte is allowed by `extra` or is unreserved, a sub-delimiter or a
// well-formed percent escape.
bool componentValid(std::string_view text, std::string_view extra) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // An escape needs two more bytes: in "a%4", i is 1 and i + 2 equals the size 3, so the
            // text is refused.
            if (i + 2 >= text.size()) return false;
            if (!isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
            i += 2;
        } else if (!isUnreservedOrSubDelim(c) && extra.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// The authority begins with "localhost", but a target without a leading slash runs on into it:
// "@[::1]:80/x" gives "localhost@[::1]:80", that is user "localhost", host "::1" and port "80". A
// second '@' is refused, as the host and port checks do not allow it.
bool authorityValid(std::string_view authority) {
    std::string_view hostPort = authority;
    if (const auto at = authority.find('@'); at != std::string_view::npos) {
        if (!componentValid(authority.substr(0, at), ":")) return false;
        hostPort = authority.substr(at + 1);
    }
    std::string_view port;
    if (!hostPort.empty() && hostPort[0] == '[') {
        const auto close = hostPort.find(']');
        if (close == std::string_view::npos) return false;
        for (const char c : hostPort.substr(1, close - 1))
            if (!isHex(c) && c != ':' && c != '.') return false;
        const auto rest = hostPort.substr(close + 1);
        if (!rest.empty() && rest[0] != ':') return false;
        if (!rest.empty()) port = rest.substr(1);
    } else {
        const auto colon = hostPort.find(':');
        if (!componentValid(hostPort.substr(0, colon), "")) return false;
        // A further colon stays in port and fails the digit test below; an empty port passes.
        if (colon != std::string_view::npos) port = hostPort.substr(colon + 1);
    }
    for (const char c : port)
        if (c < '0' || c > '9') return false;
    return true;
}

// Escapes are checked before this runs. Text whose escapes decode to
// invalid UTF-8 is kept as received, so later text handling never meets it.
std::string decodeText(std::string_view text) {
    if (text.find('%') == std::string_view::npos) return std::string(text);
    std::string out = percentDecode(text);
    if (!isValidUtf8(out)) return std::string(text);
    return out;
}

void readTarget(std::string_view target, HTTPRequest& request) {
    const std::string url = "http://localhost" + std::string(target);
    std::string_view rest = std::string_view(url).substr(7);
    const auto authorityEnd = rest.find_first_of("/?#");
    const auto authority = rest.substr(0, authorityEnd);
    rest = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);

    std::string_view fragment, query;
    bool hasQuery = false;
    // The fragment is cut off before the query is looked for, so a '?' after '#' belongs to the
    // fragment: "/a?b=1#c?d" leaves path "/a", query "b=1" and fragment "c?d".
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        fragment = rest.substr(hash + 1);
        rest = rest.substr(0, hash);
    }
    if (const auto mark = rest.find('?'); mark != std::string_view::npos) {
        query = rest.substr(mark + 1);
        hasQuery = true;
        rest = rest.substr(0, mark);
    }
    const std::string_view path = rest;
    if (!authorityValid(authority) || !componentValid(path, ":@/") || !componentValid(query, ":@/?") ||
        !componentValid(fragment, ":@/?")) {
        // One malformed component leaves the target whole and undecoded in path, with query empty:
        // "/x?a[]=1" becomes the path "/x?a[]=1", since brackets must be escaped.
        request.path = std::string(target);
        return;
    }
    request.path = decodeText(path);
    if (!hasQuery) return;
    size_t start = 0;
    // Items are split before they are decoded, so an escaped '&' or '=' stays part of its name or
    // value. "a=1&&b" gives a = "1", skips the empty item and gives b an empty value.
    while (start <= query.size()) {
        auto end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        const auto item = query.substr(start, end - start);
        if (!item.empty()) {
            const auto eq = item.find('=');
            const std::string name = decodeText(item.substr(0, eq));
            request.query[name] = eq == std::string_view::npos ? std::string() : decodeText(item.substr(eq + 1));
        }
        start = end + 1;
    }
}

}  // namespace

std::optional<HTTPRequest> HTTPRequest::parseHead(std::string_view head) {
    if (!isValidUtf8(head)) return std::nullopt;

    std::vector<std::string_view> lines;
    // Only CR LF ends a line. Even an empty head yields one line, so lines[0] exists.
    for (size_t start = 0;;) {
        const auto end = head.find("\r\n", start);
        lines.push_back(head.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 2;
    }

    std::vector<std::string_view> words;
    const std::string_view requestLine = lines[0];
    // Runs of spaces count as one separator. Words after the second, the HTTP version among them,
    // are not looked at.
    for (size_t start = 0; start < requestLine.size();) {
        auto end = requestLine.find(' ', start);
        if (end == std::string_view::npos) end = requestLine.size();
        if (end > start) words.push_back(requestLine.substr(start, end - start));
        start = end + 1;
    }
    if (words.size() < 2) return std::nullopt;

    HTTPRequest request;
    request.method = upperAscii(words[0]);
    for (size_t i = 1; i < lines.size(); ++i) {
        // A line folded onto the one before (obs-fold), or one without a
        // colon, is read by other readers as they please: refused, as RFC 9112
        // lets a server do, never skipped.
        const auto colon = lines[i].find(':');
        // The colon test runs first, so front() is not called on an empty line.
        if (colon == std::string_view::npos || lines[i].front() == ' ' || lines[i].front() == '\t') return std::nullopt;
        // A field name holds no whitespace, before its colon least of all
        // (RFC 9112): a reader that trims it would take a header another reader
        // does not see.
        const std::string_view rawName = lines[i].substr(0, colon);
        if (rawName.find_first_of(" \t") != std::string_view::npos || Trim::spaces(rawName) != rawName)
            return std::nullopt;
        std::string name = lowerName(rawName);
        std::string value(Trim::spaces(lines[i].substr(colon + 1)));
        // Two lengths for one body (a request smuggled past another reader)
        // make a list, never the last one alone.
        if (const auto it = request.headers.find(name); it != request.headers.end() && name == "content-length")
            value = it->second + ", " + value;
        request.headers[std::move(name)] = std::move(value);
    }
    readTarget(words[1], request);
    return request;
}

std::optional<uint64_t> HTTPRequest::contentLength() const {
    const auto it = headers.find("content-length");
    if (it == headers.end()) return 0;
    const std::string& text = it->second;
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    uint64_t n = 0;
    for (const char c : text) {
        const unsigned digit = unsigned(c - '0');
        // Tests whether n * 10 + digit would overflow before computing it. For n =
        // 1844674407370955161, digit 5 still fits and gives UINT64_MAX itself, while digit 6
        // lowers the quotient to 1844674407370955160 and returns early.
        if (n > (UINT64_MAX - digit) / 10) return UINT64_MAX;
        n = n * 10 + digit;
    }
    return n;
}

// The default limits are the largest size_t, and the intake gets the whole buffer in one feed.
// Bytes after the announced body are ignored; a short body, like a refused head, gives nullopt.
std::optional<HTTPRequest> HTTPRequest::parse(std::string_view buffer) {
    HTTPIntake intake;
    if (intake.feed(buffer) != HTTPIntake::State::Complete) return std::nullopt;
    return intake.take();
}

}  // namespace quavel
