#pragma once
// How long the user really listened to each file: one event per continuous
// stretch of at least 10 s on one track, measured from the player's status
// tick. Events are kept in memory and appended, one JSON line each, to
// "listening.jsonl" in the support folder; the file is never rewritten.
// While another computer's library is shown, its log is mirrored here and new
// events go to remoteSink instead of the file. Main thread.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>

#include "Records/ListenEvent.h"
#include "Stores/LineAppender.h"

namespace quavel {

class Clock;

class ListeningLog : public QObject {
    Q_OBJECT
public:
    static constexpr double kMinimumSeconds = 10.0;
    static constexpr double kMaxTickSeconds = 1.0;
    static constexpr size_t kReadChunk = 1 << 20;

    using RemoteSink = std::function<void(const ListenEvent&)>;

    // The process-wide log on "listening.jsonl" in the support folder, made on first use.
    static ListeningLog& shared();

    // Loads filePath (missing: empty; bad lines are skipped).
    ListeningLog(std::string filePath, const Clock& clock, QObject* parent = nullptr);

    const std::vector<ListenEvent>& events() const { return events_; }
    int64_t revision() const { return revision_; }
    bool mirroring() const { return mirroring_; }

    // Called on every status tick with the path audibly playing, or nothing.
    void tick(const std::optional<std::string>& path, double dt);
    // Closes the current stretch (recording it when long enough) and waits
    // until every event so far is on disk (quit).
    void flush();
    // flush() without the wait: what it writes is on its way (quit, which
    // waits later with flush()).
    void startFlush();
    // Adds one event: from a finished stretch, or posted by another computer.
    void add(const ListenEvent& event);
    // The events that started at or after `start` (seconds since 1970), in list order.
    std::vector<ListenEvent> since(double start) const;

    // Remote hooks.
    void setRemoteSink(RemoteSink sink) { remoteSink_ = std::move(sink); }
    void mirror(const std::vector<ListenEvent>& events);
    void stopMirroring();

    // One line of the file (no line feed), and its reading; nullopt for a
    // line that is not an event.
    static std::string encodeLine(const ListenEvent& event);
    static std::optional<ListenEvent> decodeLine(std::string_view line);
    // Every event in a log file's text, in order; bad and blank lines are skipped.
    static std::vector<ListenEvent> decodeLog(std::string_view text);
    // Appends the events of the lines in text to events.
    static void decodeLines(std::string_view text, std::vector<ListenEvent>& events);

    const LineAppender& appender() const { return appender_; }

signals:
    void eventsChanged();

private:
    void endStretch();
    void loadFile();

    const Clock& clock_;
    std::vector<ListenEvent> events_;
    int64_t revision_ = 0;
    bool mirroring_ = false;
    RemoteSink remoteSink_;
    std::optional<std::string> curPath_;
    double curStart_ = 0;
    double curSeconds_ = 0;
    LineAppender appender_;
};

}  // namespace quavel
