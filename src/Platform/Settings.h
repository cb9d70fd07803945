#pragma once
// The user's settings: one typed JSON object in $XDG_CONFIG_HOME/Quavel/settings.json.
// Types are kept as stored: a string "true" is not a Boolean, a number is not a
// string. Every method is thread-safe. A change is announced by one signal,
// changed(key), emitted on the thread that made the change.
//
// Writes go to disk atomically on the settings' own queue, coalesced: many
// changes in a row give few writes, each with all changes made before it.
// A settings file that exists but cannot be read or decoded is moved aside
// (settings.json.bad-<time>) before anything may overwrite it; if it cannot be
// moved, the settings work in memory only and are never written.

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/Json.h"

namespace quavel {

class SerialQueue;

class Settings : public QObject {
    Q_OBJECT
public:
    // The application's settings: the one given to setShared, else one at
    // Paths::configDir()/settings.json made on first use.
    static Settings& shared();
    // Replaces the shared settings (tests); not owned. nullptr restores the default.
    static void setShared(Settings* settings);

    explicit Settings(std::string filePath, QObject* parent = nullptr);
    // A look at the file that never changes it: a bad file stays where it is,
    // and nothing set is ever written (a process that must leave the user's
    // files to the Quavel already running).
    static std::unique_ptr<Settings> readOnly(std::string filePath);
    ~Settings() override;  // writes what is pending

    const std::string& filePath() const { return filePath_; }

    std::optional<Json> value(const std::string& key) const;
    // Each typed read is nullopt when the key is absent or holds another type.
    std::optional<std::string> string(const std::string& key) const;
    std::optional<bool> boolean(const std::string& key) const;
    std::optional<double> number(const std::string& key) const;
    // Integers, and floating-point numbers with an integral value in range.
    std::optional<int64_t> integer(const std::string& key) const;
    // The whole object (a copy).
    Json snapshot() const;

    // Stores v; a null v removes the key. Emits changed(key) when the stored value changes.
    void set(const std::string& key, Json v);
    void remove(const std::string& key);
    // Atomic read-modify-write: fn gets the current value (nullopt if absent)
    // and returns the new one (null removes). fn runs under the settings' lock
    // and must not call back into these settings.
    void update(const std::string& key, const std::function<Json(const std::optional<Json>&)>& fn);

    // Writes pending changes now and waits for it. False (see lastError) on failure.
    bool flush();
    // flush(), and nothing is written after: later changes are kept in memory
    // only (the end of the process, before its instance lock goes, after
    // which another Quavel may own the file). Not from the settings' queue.
    bool close();
    // The last load or write failure, "" when there was none.
    std::string lastError() const;

signals:
    void changed(const std::string& key);

private:
    Settings(std::string filePath, bool readOnly, QObject* parent);
    void store(const std::string& key, Json v, std::unique_lock<std::mutex>& lock);
    void scheduleWrite();
    bool writePending();

    const std::string filePath_;
    mutable std::mutex mutex_;
    Json values_ = Json::object();  // guarded by mutex_
    uint64_t version_ = 0;          // guarded by mutex_; counts changes
    bool writeQueued_ = false;      // guarded by mutex_
    bool writable_ = true;          // guarded by mutex_; false when a bad file could not be moved aside
    bool closed_ = false;           // guarded by mutex_; set by close()
    std::string lastError_;         // guarded by mutex_
    uint64_t savedVersion_ = 0;     // used on queue_ only
    std::unique_ptr<SerialQueue> queue_;
};

}  // namespace quavel
