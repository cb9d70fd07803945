#pragma once
// Watches folder trees for file changes with inotify: one watch per folder,
// and folders that appear later (made, copied or moved in) are watched as soon
// as their creation is seen, together with everything already inside them.
// Hidden folders are not watched and symbolic links are not followed. Files
// this program writes itself (see SelfWrites) are no change.
//
// inotify has a per-user limit on watches. When a folder cannot be watched
// because of it (or because of the limit given in Options), the rest stays
// watched and limitReached() becomes true; callers then look for changes by
// other means.
//
// Lives on the thread that creates it (which must run a Qt event loop).

#include <QObject>

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/UniqueFd.h"

class QSocketNotifier;

namespace quavel {

class FileWatch : public QObject {
    Q_OBJECT
public:
    struct Options {
        // Most folders this watch may hold; 0 leaves only the kernel's limit.
        size_t maxWatches = 0;
    };

    FileWatch(const std::vector<std::string>& roots, Options options, QObject* parent = nullptr);
    ~FileWatch() override;

    // Folders watched now.
    size_t watchCount() const { return paths_.size(); }
    // Some folder could not be watched for lack of watches (or inotify itself
    // could not be started).
    bool limitReached() const { return limitReached_; }

    // Reads and handles the events waiting now, as the event loop would.
    void processEvents();

signals:
    // A batch of file events arrived (anything created, written, deleted,
    // moved or changed in its attributes below a watched folder).
    void changed();
    // The first time limitReached() became true.
    void limitHit();

private:
    void addTree(const std::string& root);
    bool addWatch(const std::string& dir, bool isRoot);
    void removeTree(const std::string& dir);
    void reachLimit();

    const Options options_;
    UniqueFd fd_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unordered_map<int, std::string> paths_;  // watch descriptor -> folder
    bool limitReached_ = false;
};

}  // namespace quavel
