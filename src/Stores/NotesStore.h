#pragma once
// The user's free-text notes on albums and artists, by key ("album:<album id>",
// "artist:<folded name>"), kept in "notes.json" in the support folder and
// saved 1.0 s after the last change. Main thread.

#include <map>
#include <string>

#include <QObject>

#include "Platform/Debounce.h"
#include "Stores/SnapshotWriter.h"

namespace quavel {

class Clock;

class NotesStore : public QObject {
    Q_OBJECT
public:
    static constexpr double kSaveDelay = 1.0;

    // The process-wide store on "notes.json" in the support folder, made on first use.
    static NotesStore& shared();

    // Loads filePath; an unreadable file is moved aside and the store starts empty.
    explicit NotesStore(std::string filePath, const Clock& clock, QObject* parent = nullptr);
    ~NotesStore() override;  // writes a pending save

    const std::map<std::string, std::string>& notes() const { return notes_; }
    // The note under key, or "" when there is none.
    std::string note(const std::string& key) const;
    // Stores text under key, or removes the key when text is blank; saves later.
    void set(const std::string& key, const std::string& text);

    // Runs the pending save if its delay has passed (for callers driving a manual clock).
    bool saveIfDue() { return save_.fireIfDue(); }
    // Writes a pending save now and waits until it is on disk (quit).
    void flush();
    const SnapshotWriter& writer() const { return writer_; }

signals:
    void notesChanged();

private:
    void save();

    std::map<std::string, std::string> notes_;
    SnapshotWriter writer_;
    Debounce save_;
};

}  // namespace quavel
