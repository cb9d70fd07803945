// Pairing a phone with the six-digit code, and recognising it afterwards by
// its cookie, of which only the SHA-256 is kept.

#include "Platform/AtomicFile.h"
#include "Platform/Clock.h"
#include "Platform/Crypto.h"
#include "Platform/MainLoop.h"
#include "Platform/Unicode.h"
#include "Platform/Utf8.h"
#include "Remote/RemoteCore.h"
#include "Remote/RemoteHelpers.h"
#include "Remote/RemoteReply.h"

namespace quavel {
namespace {

constexpr size_t kMaxName = 40;
constexpr size_t kMinToken = 32;

// The characters of text that are numbers, in order; spaces, hyphens and
// other separators typed between the digits drop out.
std::string numbersOf(const std::string& text, size_t* count) {
    std::string out;
    *count = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        const int32_t c = nextCodePoint(text, i);
        if (c < 0) continue;
        if (Unicode::hasNumericValue(c)) {
            out.append(text, start, i - start);
            ++*count;
        }
    }
    return out;
}

bool isBlank(int32_t c) { return Unicode::isWhiteSpace(c); }

// Trimmed of white space and line breaks, then at most kMaxName characters.
std::string cleanName(const std::string& text) {
    std::vector<std::pair<int32_t, int32_t>> chars;  // byte ranges of the characters
    for (size_t i = 0; i < text.size();) {
        const auto start = int32_t(i);
        const int32_t c = nextCodePoint(text, i);
        chars.push_back({start, c < 0 ? -1 : c});
    }
    auto charAt = [&](size_t k) { return chars[k].second; };
    size_t from = 0, to = chars.size();
    while (from < to && charAt(from) >= 0 && isBlank(charAt(from))) ++from;
    while (to > from && charAt(to - 1) >= 0 && isBlank(charAt(to - 1))) --to;
    to = std::min(to, from + kMaxName);
    if (from == to) return "";
    const size_t begin = size_t(chars[from].first);
    const size_t end = to < chars.size() ? size_t(chars[to].first) : text.size();
    return text.substr(begin, end - begin);
}

std::string textMember(const Json& body, const char* key) {
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

void RemoteServer::Core::rotateCode() {
    uint32_t number = 0;
    try {
        const std::string bytes = options.randomBytes ? options.randomBytes(4) : Crypto::randomBytes(4);
        if (bytes.size() != 4) throw std::runtime_error("short read");
        for (unsigned char b : bytes) number = number << 8 | b;
    } catch (const std::exception& e) {
        // A code anyone could guess opens nothing: pairing stays shut, and
        // the window says why, until a new code can be made.
        code.clear();
        failedAttempts = 0;
        log(std::string("Quavel Remote: no se pudo crear un código de emparejamiento: ") + e.what());
        onMain([](Core& c) { c.state->setCode(RemoteState::kNoCode, c.clock.now(), true); });
        return;
    }
    char digits[8];
    std::snprintf(digits, sizeof digits, "%06u", number % 1'000'000u);
    code = digits;
    codeExpires = clock.now() + kCodeLifetime;
    failedAttempts = 0;
    if (!options.codeFile.empty()) AtomicFile::write(options.codeFile, code, 0600);
    onMain([code = code, expires = codeExpires](Core& c) { c.state->setCode(code, expires); });
}

std::optional<RemoteDevice> RemoteServer::Core::device(const HTTPRequest& request) {
    const std::optional<std::string> token = RemoteHelpers::cookieToken(request);
    if (!token || token->size() < kMinToken) return std::nullopt;
    const std::string id = Crypto::sha256Hex(*token);
    for (RemoteDevice& d : store.devices) {
        if (d.id != id) continue;
        const double now = clock.now();
        if (now - d.lastSeen > kSeenInterval) {
            d.lastSeen = now;
            RemoteDevice seen = d;
            saveStore();
            return seen;
        }
        return d;
    }
    return std::nullopt;
}

void RemoteServer::Core::pair(uint64_t id, const HTTPRequest& request) {
    const std::string key = connections.at(id).peer.empty() ? "?" : connections.at(id).peer;
    const double now = clock.monotonic();
    // Hosts whose last attempt is older than the spacing need no entry: the map stays small.
    std::erase_if(lastAttempt, [&](const auto& entry) { return now - entry.second >= kAttemptSpacing; });
    if (lastAttempt.count(key))
        return send(id, RemoteReply::error(429, "Espera un momento antes de volver a probar"));
    lastAttempt[key] = now;

    Json body = Json::object();
    if (auto parsed = parseJson(request.body); parsed && parsed->is_object()) body = std::move(*parsed);
    size_t digitCount = 0;
    std::string digits = numbersOf(textMember(body, "code"), &digitCount);
    std::string name = cleanName(textMember(body, "name"));
    const auto agentHeader = request.headers.find("user-agent");
    // A view of the header itself: `found ? header : ""` would be a temporary string.
    const std::string_view agent =
        agentHeader == request.headers.end() ? std::string_view() : std::string_view(agentHeader->second);
    // What the device says it is (the page tells, as another computer's Quavel does), else what its browser says.
    const RemoteDevice::Kind kind =
        RemoteDevice::kindNamed(textMember(body, "kind")).value_or(RemoteHelpers::guessKind(agent));
    if (name.empty()) name = cleanName(RemoteHelpers::guessName(agent));
    // A page served under another name (a rebound DNS name) must not pair.
    const auto host = request.headers.find("host");
    const bool hostOK = host == request.headers.end() || RemoteHelpers::hostIsOurs(host->second, ownNames);

    // Checked and counted in one step on this thread, which owns both the
    // code it checks and the count: a guess that arrives after the fifth
    // wrong one is refused whatever its value, however many come at once.
    const bool open = store.enabled && !code.empty() && failedAttempts < kWrongCodes && codeExpires > clock.now();
    const bool accepted =
        open && hostOK && digitCount == 6 && digits.size() == 6 && Crypto::equalConstantTime(digits, code);
    if (!accepted) {
        ++failedAttempts;
        if (failedAttempts >= kWrongCodes && !code.empty()) {
            // No new code is issued here: guessing must not keep pairing
            // open. The window makes the next one.
            code.clear();
            onMain([](Core& c) { c.state->setCode(RemoteState::kNoCode, c.clock.now()); });
        }
        return send(id, RemoteReply::error(403, "Código incorrecto o caducado. Mira el código en la ventana «Mando "
                                                "del iPhone» del ordenador."));
    }
    // The code that was just used is dead at once.
    code.clear();
    std::string token;
    try {
        token = Crypto::randomHex(32);
    } catch (const std::exception&) {
        rotateCode();  // the window shows the next code, or why there is none
        return send(id, RemoteReply::error(500, "Respuesta interna no serializable"));
    }
    const double paired = clock.now();
    store.devices.push_back({Crypto::sha256Hex(token), name, paired, paired, kind});
    saveStore();
    rotateCode();
    send(id, RemoteReply::json(200, {{"ok", true}, {"name", name}},
                               {"Set-Cookie: quavel_remote=" + token +
                                "; Path=/; Max-Age=31536000; HttpOnly; SameSite=Strict"}));
}

}  // namespace quavel
