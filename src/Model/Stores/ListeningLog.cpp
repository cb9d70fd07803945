/*
 * Adds up how long each track is listened to and keeps the stretches that last long enough as
 * events. tick() builds the stretch, endStretch() closes it, and add() puts the event in memory
 * and appends it to the file as one line of JSON. While mirroring, the events in memory are a copy
 * handed in through mirror(), and new ones go to remoteSink_ instead of the file.
 */
#include "Model/Stores/ListeningLog.h"

#include <algorithm>
#include <cmath>

#include <QDebug>
#include <nlohmann/json.hpp>

#include "Model/Stores/StoreFile.h"
#include "Platform/AtomicFile.h"
#include "Platform/Clock.h"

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
    std::string error;
    bool missing = false;
    const auto text = AtomicFile::read(appender_.path(), &error, &missing);
    if (!text) {
        // Appends still go to the end of an existing file, so nothing is lost.
        if (!missing) qWarning("Cannot read the listening log: %s", error.c_str());
        events_.clear();
        return;
    }
    events_ = decodeLog(*text);
}

void ListeningLog::tick(const std::optional<std::string>& path, double dt) {
    if (!path && !curPath_) return;
    // A change of track closes the old stretch first, and the whole of this tick's time counts for
    // the new one.
    if (!path || !curPath_ || *path != *curPath_) {
        endStretch();
        curPath_ = path;
        curStart_ = clock_.now();
        curSeconds_ = 0;
        if (!path) return;
    }
    // A long gap between two ticks adds no more than kMaxTickSeconds.
    curSeconds_ += std::min(dt, kMaxTickSeconds);
}

void ListeningLog::endStretch() {
    if (curPath_ && curSeconds_ >= kMinimumSeconds)
        add(ListenEvent{*curPath_, curStart_, std::round(curSeconds_)});
    // Clearing the path makes a second call harmless. If the same track goes on after a flush(),
    // the next tick opens a new stretch with its own start time.
    curPath_.reset();
    curSeconds_ = 0;
}

void ListeningLog::flush() {
    // The stretch is closed before the wait, so that its line is among those waited for.
    endStretch();
    appender_.wait();
}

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
    // The file is read only once the pending appends are done, or the latest events would be
    // missing from the list that replaces the mirrored one.
    appender_.wait();
    loadFile();
    emit eventsChanged();
}

std::string ListeningLog::encodeLine(const ListenEvent& event) {
    // No indentation keeps the event on one line, as decodeLog() needs. Paths may hold bytes that
    // are not UTF-8, on which dump() would throw without the replace handler.
    return listenEventToJson(event).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<ListenEvent> ListeningLog::decodeLine(std::string_view line) {
    const auto json = nlohmann::json::parse(line, nullptr, false);
    if (json.is_discarded()) return std::nullopt;
    try {
        return listenEventFromJson(json);
    } catch (const std::exception&) {
        return std::nullopt;  // a foreign line
    }
}

std::vector<ListenEvent> ListeningLog::decodeLog(std::string_view text) {
    std::vector<ListenEvent> events;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // A last line without its newline is still tried. Empty lines are passed over, and one
        // that does not decode is dropped without losing the rest.
        if (end == std::string_view::npos) end = text.size();
        if (end > pos) {
            if (auto event = decodeLine(text.substr(pos, end - pos))) events.push_back(std::move(*event));
        }
        pos = end + 1;
    }
    return events;
}

}  // namespace quavel
