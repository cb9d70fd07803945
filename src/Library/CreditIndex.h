#pragma once
// Which people are credited on which albums of the library, with their roles
// there: built from the album credits of the online information service, by a
// background crawl over the library's albums and by the album page, and kept
// in "credits-index.json" in the support folder (saved 2.0 s after the last
// change). Main thread.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>

#include "Info/AlbumCredits.h"
#include "Info/InfoResult.h"
#include "Records/Album.h"
#include "Platform/Debounce.h"
#include "Stores/SnapshotWriter.h"

namespace quavel {

class Clock;

class CreditIndex : public QObject {
    Q_OBJECT
public:
    struct Entry {
        std::string name;                 // from the credit that created the entry
        std::optional<std::string> mbid;  // likewise
        std::map<std::string, std::vector<std::string>> roles;  // album id → role labels, first seen first
        bool operator==(const Entry&) const = default;
    };
    struct Progress {
        int64_t done = 0;   // library albums already scanned
        int64_t total = 0;  // all library albums
        bool operator==(const Progress&) const = default;
    };

    // Asks the credits of one album; the answer comes back on the main thread.
    using CreditsLookup = std::function<void(const Album&, std::function<void(InfoResult<AlbumCredits>)>)>;
    // The library's albums as they are now, in their published order.
    using Albums = std::function<std::vector<Album>()>;

    static constexpr double kSaveDelay = 2.0;
    static constexpr double kRetryDelay = 20.0;
    static constexpr int kGiveUpAt = 3;  // consecutive failures that end a crawl

    // The process's index on "credits-index.json", asking MusicInfoService.
    static CreditIndex& shared();

    // Loads filePath; a file that exists but does not decode is moved aside
    // and the index starts empty.
    CreditIndex(std::string filePath, const Clock& clock, CreditsLookup lookup, QObject* parent = nullptr);
    ~CreditIndex() override;  // writes a pending save

    const std::map<std::string, Entry>& people() const { return people_; }
    const std::set<std::string>& scanned() const { return scanned_; }
    bool crawling() const { return crawling_; }
    Progress progress() const { return progress_; }

    // Merges one album's credits and marks it scanned.
    void record(const Album& album, const std::vector<Credit>& credits);
    // Marks an album whose credits were not found.
    void markScanned(const std::string& albumId);
    // By identifier, else by folded name key, else the first entry whose
    // folded name matches.
    std::optional<Entry> entry(const std::string& name, const std::optional<std::string>& mbid) const;

    // Looks up the albums not scanned yet, one at a time, unless a crawl runs.
    // Stops when none is left, at the third failure in a row (after waiting
    // kRetryDelay after each of the first two), or when online information
    // gets switched off (setting "infoOnline" false).
    void crawl(Albums albums);

    // The identifier when the credit has one, else "n:" + the folded name.
    static std::string personKey(const Credit& credit);

    // For callers driving a manual clock: runs the save or the crawl's retry
    // when its delay has passed.
    bool saveIfDue() { return save_.fireIfDue(); }
    bool retryIfDue() { return retry_.fireIfDue(); }
    // Writes a pending save now and waits until it is on disk (quit).
    void flush();
    const SnapshotWriter& writer() const { return writer_; }

signals:
    void peopleChanged();
    void scannedChanged();
    void crawlingChanged(bool crawling);
    void progressChanged();

private:
    void pass();
    void answered(const Album& album, const InfoResult<AlbumCredits>& result);
    void stopCrawl();
    void save();

    std::map<std::string, Entry> people_;
    std::set<std::string> scanned_;
    bool crawling_ = false;
    Progress progress_;
    Albums albums_;        // set while crawling
    int failures_ = 0;     // consecutive, in the running crawl
    CreditsLookup lookup_;
    SnapshotWriter writer_;
    Debounce save_;
    Debounce retry_;
};

}  // namespace quavel
