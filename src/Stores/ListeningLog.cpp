/*
 * Turns player ticks into listening events, held in memory and logged one per line. tick() gathers
 * seconds for the current path; when that path changes or stops, endStretch() passes a long enough
 * stretch to add(), which queues it for the file or, while mirroring, hands it to remoteSink_. At
 * construction and when mirroring stops, loadFile() rebuilds events_ from the file, trying a quick
 * reader on each line before the full JSON parser.
 */
#include "Stores/ListeningLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>

#include <QDebug>
#include <nlohmann/json.hpp>

#include "Platform/Utf8.h"
#include "Stores/StoreFile.h"
#include "Platform/Clock.h"
#include "Platform/PathText.h"
#include "Platform/SystemError.h"
#include "Platform/UniqueFd.h"
#include "Platform/Json.h"

namespace quavel {

ListeningLog& ListeningLog::shared() {
    // Never destroyed: the quit sequence calls flush().
    static auto* log = new ListeningLog(StoreFile::supportPath("listening.jsonl"), Clock::system());
    return *log;
}

ListeningLog::ListeningLog(std::string filePath, const Clock& clock, QObject* parent)
    : QObject(parent), clock_(clock), appender_(std::move(filePath), "Quavel.listening") {
    loadFile();
}

void ListeningLog::loadFile() {
    // Starts from nothing, since after mirroring the list still holds the other computer's events.
    events_.clear();
    UniqueFd fd(::open(appender_.path().c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        // Appends still go to the end of an existing file, so nothing is lost.
        if (errno != ENOENT) qWarning("Cannot read the listening log: %s", errnoText("open", appender_.path(), errno).c_str());
        return;
    }
    // Read in pieces, so that loading a long log never holds the whole file
    // and all its events at once.
    std::string buffer;
    std::vector<char> chunk(kReadChunk);
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            qWarning("Cannot read the listening log: %s", errnoText("read", appender_.path(), errno).c_str());
            break;
        }
        if (n == 0) break;
        buffer.append(chunk.data(), size_t(n));
        // Only complete lines are decoded now; the tail waits for the next piece. With "A\nB\nC"
        // in the buffer, A and B are decoded and C stays.
        const size_t lastBreak = buffer.rfind('\n');
        if (lastBreak == std::string::npos) continue;
        decodeLines(std::string_view(buffer).substr(0, lastBreak), events_);
        buffer.erase(0, lastBreak + 1);
    }
    decodeLines(buffer, events_);  // a last line without its line feed
}

void ListeningLog::tick(const std::optional<std::string>& path, double dt) {
    if (!path && !curPath_) return;
    if (!path || !curPath_ || *path != *curPath_) {
        // Must come before curPath_ and curSeconds_ change, because it records the old stretch
        // from them.
        endStretch();
        curPath_ = path;
        curStart_ = clock_.now();
        curSeconds_ = 0;
        if (!path) return;
    }
    // The cap keeps a late tick from counting as listening: one that reports 30 s adds 1 s.
    curSeconds_ += std::min(dt, kMaxTickSeconds);
}

void ListeningLog::endStretch() {
    // A stretch of 9.9 s is dropped, while one of 10.4 s is recorded as 10.
    if (curPath_ && curSeconds_ >= kMinimumSeconds)
        add(ListenEvent{*curPath_, curStart_, std::round(curSeconds_)});
    // Reset even when nothing was recorded, so flush() after startFlush() cannot add the same
    // stretch twice. If the track plays on, the next tick opens a new stretch.
    curPath_.reset();
    curSeconds_ = 0;
}

void ListeningLog::flush() {
    startFlush();
    appender_.wait();
}

void ListeningLog::startFlush() { endStretch(); }

void ListeningLog::add(const ListenEvent& event) {
    events_.push_back(event);
    emit eventsChanged();
    ++revision_;
    if (mirroring_) {
        if (remoteSink_) remoteSink_(event);
        return;
    }
    appender_.append(encodeLine(event));
}

std::vector<ListenEvent> ListeningLog::since(double start) const {
    std::vector<ListenEvent> out;
    for (const auto& event : events_)
        if (event.start >= start) out.push_back(event);
    return out;
}

void ListeningLog::mirror(const std::vector<ListenEvent>& events) {
    mirroring_ = true;
    if (events.size() == events_.size()) return;
    events_ = events;
    emit eventsChanged();
}

void ListeningLog::stopMirroring() {
    mirroring_ = false;
    // Appends still queued must reach the file first, or the reload would miss them.
    appender_.wait();
    loadFile();
    emit eventsChanged();
}

std::string ListeningLog::encodeLine(const ListenEvent& event) {
    // An indent of -1 keeps the object on one line, and a line feed inside a string is escaped, so
    // one event is always one line.
    return listenEventToJson(event).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

// Keeps out words such as "inf" and "nan", which from_chars would accept but JSON does not have.
// It looks at characters only: "1-2" passes here and fails in parse() below.
bool isNumberText(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E')) return false;
    return true;
}

// The lines this program writes, {"path":"…","start":…,"seconds":…} with no
// escapes in the path, decoded without building a JSON tree: loading a long
// log is mostly these. Anything else goes to the full parser.
std::optional<ListenEvent> decodeOwnLine(std::string_view line) {
    static constexpr std::string_view head = R"({"path":")";
    static constexpr std::string_view startKey = R"(","start":)";
    static constexpr std::string_view secondsKey = R"(,"seconds":)";
    if (line.substr(0, head.size()) != head || line.empty() || line.back() != '}') return std::nullopt;
    // The first quote is the true end only when the path has no escapes. In a\"b it stops after
    // the backslash, which the loop below then refuses, leaving the line to the full parser.
    const size_t pathEnd = line.find('"', head.size());
    if (pathEnd == std::string_view::npos) return std::nullopt;
    const std::string_view path = line.substr(head.size(), pathEnd - head.size());
    for (const char c : path)
        if (c == '\\' || static_cast<unsigned char>(c) < 0x20) return std::nullopt;
    if (!isValidUtf8(path)) return std::nullopt;
    if (line.substr(pathEnd, startKey.size()) != startKey) return std::nullopt;
    const size_t startBegin = pathEnd + startKey.size();
    const size_t comma = line.find(',', startBegin);
    if (comma == std::string_view::npos || line.substr(comma, secondsKey.size()) != secondsKey) return std::nullopt;
    const std::string_view start = line.substr(startBegin, comma - startBegin);
    const size_t secondsBegin = comma + secondsKey.size();
    // The key ends in ':' and the line in '}', so this length cannot drop below zero. A further
    // field would bring a comma into the text, which isNumberText() refuses.
    const std::string_view seconds = line.substr(secondsBegin, line.size() - 1 - secondsBegin);
    if (!isNumberText(start) || !isNumberText(seconds)) return std::nullopt;
    ListenEvent event{PathText::fromText(path), 0, 0};
    auto parse = [](std::string_view text, double& out) {
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        // The whole text must be used up, so a number with trailing characters is not accepted.
        return ec == std::errc() && end == text.data() + text.size();
    };
    if (!parse(start, event.start) || !parse(seconds, event.seconds)) return std::nullopt;
    return event;
}

}  // namespace

std::optional<ListenEvent> ListeningLog::decodeLine(std::string_view line) {
    // Nothing from the quick reader means only that the line has another shape, not that it is
    // bad.
    if (auto event = decodeOwnLine(line)) return event;
    const auto json = parseJson(line);
    if (!json) return std::nullopt;
    try {
        return listenEventFromJson(*json);
    } catch (const std::exception&) {
        return std::nullopt;  // a foreign line
    }
}

void ListeningLog::decodeLines(std::string_view text, std::vector<ListenEvent>& events) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // A last line without a line feed runs to the end of the text; pos then passes the size
        // and the loop stops.
        if (end == std::string_view::npos) end = text.size();
        if (end > pos) {
            if (auto event = decodeLine(text.substr(pos, end - pos))) events.push_back(std::move(*event));
        }
        pos = end + 1;
    }
}

std::vector<ListenEvent> ListeningLog::decodeLog(std::string_view text) {
    std::vector<ListenEvent> events;
    decodeLines(text, events);
    return events;
}

}  // namespace quavel
