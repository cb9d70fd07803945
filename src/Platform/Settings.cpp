/*
 * Keeps one JSON object in memory under mutex_ and writes it to its file from a serial queue.
 * Readers copy values out under the lock; set(), remove() and update() meet in store(), which
 * counts the change in version_, queues a write unless one is waiting, and then emits changed().
 * writePending() runs on the queue, copies the object under the lock and does the disk work
 * without it. Comparing version_ with savedVersion_ shows whether a write is still due.
 */
#include "Platform/Settings.h"

#include <atomic>
#include <cmath>

#include "Platform/AtomicFile.h"
#include "Platform/Paths.h"
#include "Platform/SerialQueue.h"

namespace quavel {
namespace {

std::atomic<Settings*> sharedOverride{nullptr};

}  // namespace

Settings& Settings::shared() {
    if (Settings* s = sharedOverride.load()) return *s;
    static Settings defaultSettings(Paths::configDir() + "/settings.json");
    return defaultSettings;
}

void Settings::setShared(Settings* settings) { sharedOverride.store(settings); }

Settings::Settings(std::string filePath, QObject* parent) : Settings(std::move(filePath), false, parent) {}

std::unique_ptr<Settings> Settings::readOnly(std::string filePath) {
    return std::unique_ptr<Settings>(new Settings(std::move(filePath), true, nullptr));
}

Settings::Settings(std::string filePath, bool readOnly, QObject* parent)
    : QObject(parent),
      filePath_(std::move(filePath)),
      writable_(!readOnly),
      queue_(std::make_unique<SerialQueue>("Quavel.settings")) {
    // Lets changed(key) reach receivers in other threads, since a queued connection must copy the
    // argument by its registered type.
    qRegisterMetaType<std::string>("std::string");
    std::string error, movedTo;
    bool missing = false;
    std::optional<Json> loaded;
    if (auto bytes = AtomicFile::read(filePath_, &error, &missing)) {
        loaded = parseJson(*bytes, &error);
        if (loaded && !loaded->is_object()) {
            error = "settings file does not hold a JSON object";
            loaded.reset();
        }
    }
    // A missing file is no error: values_ stays the empty object and lastError_ stays empty.
    if (loaded) {
        values_ = std::move(*loaded);
    } else if (!missing && readOnly) {
        lastError_ = error;
    } else if (!missing) {
        std::string moveError;
        movedTo = AtomicFile::moveAside(filePath_, &moveError);
        if (movedTo.empty()) {
            writable_ = false;
            lastError_ = error + "; " + moveError + "; settings will not be saved";
        } else {
            lastError_ = error + "; moved to " + movedTo;
        }
        qWarning("Settings %s: %s", filePath_.c_str(), lastError_.c_str());
    }
}

Settings::~Settings() {
    flush();
    // Queued tasks capture this, so the queue is dropped while the members they use still exist.
    queue_.reset();
}

std::optional<Json> Settings::value(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return *it;
}

std::optional<std::string> Settings::string(const std::string& key) const {
    const auto v = value(key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

std::optional<bool> Settings::boolean(const std::string& key) const {
    const auto v = value(key);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

std::optional<double> Settings::number(const std::string& key) const {
    const auto v = value(key);
    if (!v || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

std::optional<int64_t> Settings::integer(const std::string& key) const {
    const auto v = value(key);
    if (!v) return std::nullopt;
    // is_number_integer() is also true for unsigned values, so these are tested first: 2^63 would
    // otherwise come out negative instead of as nullopt.
    if (v->is_number_unsigned()) {
        const auto u = v->get<uint64_t>();
        if (u > uint64_t(INT64_MAX)) return std::nullopt;
        return int64_t(u);
    }
    if (v->is_number_integer()) return v->get<int64_t>();
    if (v->is_number_float()) {
        const double d = v->get<double>();
        // 2^63 itself is out of range; every double below it converts exactly.
        if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return int64_t(d);
    }
    return std::nullopt;
}

Json Settings::snapshot() const {
    std::lock_guard lock(mutex_);
    return values_;
}

void Settings::set(const std::string& key, Json v) {
    std::unique_lock lock(mutex_);
    store(key, std::move(v), lock);
}

void Settings::remove(const std::string& key) { set(key, nullptr); }

void Settings::update(const std::string& key, const std::function<Json(const std::optional<Json>&)>& fn) {
    std::unique_lock lock(mutex_);
    // fn gets a copy, so if it throws, the lock is released and the stored value is unchanged.
    std::optional<Json> current;
    if (const auto it = values_.find(key); it != values_.end()) current = *it;
    store(key, fn(current), lock);
}

// Called with mutex_ held through lock; releases it before emitting.
void Settings::store(const std::string& key, Json v, std::unique_lock<std::mutex>& lock) {
    const auto it = values_.find(key);
    if (v.is_null()) {
        if (it == values_.end()) return;
        values_.erase(it);
    } else {
        if (it != values_.end() && *it == v) return;
        values_[key] = std::move(v);
    }
    ++version_;
    // Only the first change since the last write began queues a task: three quick calls to set()
    // raise version_ by 3 but can share one write.
    const bool queueWrite = !writeQueued_;
    writeQueued_ = true;
    // A directly connected slot may read or set values during the signal; with the non-recursive
    // mutex_ still held it would deadlock.
    lock.unlock();
    if (queueWrite) scheduleWrite();
    emit changed(key);
}

void Settings::scheduleWrite() {
    queue_->async([this] { writePending(); });
}

// Runs on queue_.
bool Settings::writePending() {
    Json copy;
    uint64_t version;
    {
        std::lock_guard lock(mutex_);
        // Cleared before the copy is taken, so a change made during the disk write queues another
        // one.
        writeQueued_ = false;
        if (version_ == savedVersion_ || closed_) return true;
        if (!writable_) return false;
        copy = values_;
        version = version_;
    }
    std::string error;
    const auto slash = filePath_.find_last_of('/');
    const bool ok = (slash == std::string::npos || slash == 0 ||
                     Paths::makeDirs(filePath_.substr(0, slash), 0700, &error)) &&
                    saveJsonFile(filePath_, copy, 2, -1, &error);
    std::lock_guard lock(mutex_);
    if (ok) {
        // The copy's version is recorded, not the current one: if version 5 is saved while a
        // change makes 6, the two still differ and the next run writes again. After a failure
        // savedVersion_ stays behind, so the next change or flush() retries.
        savedVersion_ = version;
        lastError_.clear();
    } else {
        lastError_ = error;
        qWarning("Settings %s: %s", filePath_.c_str(), error.c_str());
    }
    return ok;
}

bool Settings::flush() {
    bool ok = false;
    queue_->sync([&] { ok = writePending(); });
    return ok;
}

bool Settings::close() {
    bool ok = false;
    // Writing and closing share one queue task, so no other write can run between them.
    // writePending() locks mutex_ itself, so it must return before the lock is taken here.
    queue_->sync([&] {
        ok = writePending();
        std::lock_guard lock(mutex_);
        closed_ = true;
    });
    return ok;
}

std::string Settings::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

}  // namespace quavel
