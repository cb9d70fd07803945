#include "Library/Scanner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <set>
#include <unordered_set>

#include "Library/FailedFiles.h"
#include "Library/FolderAccess.h"
#include "Library/LibraryDB.h"
#include "Library/MetadataReader.h"
#include "Library/FfmpegTagReader.h"
#include "Records/Loc.h"
#include "Platform/Clock.h"
#include "Platform/UniqueFd.h"

namespace quavel::Scanner {

namespace {

struct AudioEntry {
    std::string path;
    double mtime = 0;  // 0 when it cannot be read
    int64_t size = 0;  // 0 when it cannot be read
};

bool isAudioName(const std::string& name, const std::set<std::string>& extensions) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return extensions.count(ext) > 0;
}

// Walks one library folder, depth first, names in byte order within each
// folder. Hidden names are skipped; symbolic links to folders are not
// followed (a link named like audio is reported like a file). Subfolders that
// cannot be listed are added to failedDirs and the walk goes on.
class FolderWalk {
public:
    FolderWalk(const std::atomic<bool>* cancelled, std::vector<std::string>& failedDirs)
        : cancelled_(cancelled), failedDirs_(failedDirs) {}

    // False when the folder itself cannot be opened.
    bool run(const std::string& root, const std::function<void(AudioEntry&&)>& onAudio) {
        UniqueFd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd) return false;
        std::vector<std::string> stack;
        list(root, std::move(fd), onAudio, stack);
        while (!stack.empty() && !isCancelled()) {
            std::string dir = std::move(stack.back());
            stack.pop_back();
            UniqueFd sub(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!sub) {
                failedDirs_.push_back(std::move(dir));
                continue;
            }
            list(dir, std::move(sub), onAudio, stack);
        }
        return true;
    }

private:
    bool isCancelled() const { return cancelled_ && cancelled_->load(std::memory_order_relaxed); }

    void list(const std::string& dir, UniqueFd fd, const std::function<void(AudioEntry&&)>& onAudio,
              std::vector<std::string>& stack) {
        DIR* d = ::fdopendir(fd.get());
        if (!d) {
            failedDirs_.push_back(dir);
            return;
        }
        const int dfd = fd.release();
        std::vector<std::pair<std::string, unsigned char>> names;
        errno = 0;
        while (dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.') continue;  // hidden, and "." and ".."
            names.emplace_back(e->d_name, e->d_type);
        }
        // A listing cut short by an error is incomplete: keep that folder's rows.
        if (errno != 0) failedDirs_.push_back(dir);
        std::sort(names.begin(), names.end());
        const std::string prefix = dir.back() == '/' ? dir : dir + "/";
        std::vector<std::string> subdirs;
        for (auto& [name, type] : names) {
            if (type == DT_UNKNOWN) {
                struct stat st;
                if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) type = IFTODT(st.st_mode);
            }
            if (isAudioName(name, MetadataReader::audioExtensions())) {
                AudioEntry entry{prefix + name};
                struct stat st;
                if (::fstatat(dfd, name.c_str(), &st, 0) == 0) {
                    entry.mtime = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
                    entry.size = int64_t(st.st_size);
                }
                onAudio(std::move(entry));
            }
            if (type == DT_DIR) subdirs.push_back(prefix + name);
        }
        ::closedir(d);
        // Pushed in reverse so the first subfolder is walked first.
        for (auto it = subdirs.rbegin(); it != subdirs.rend(); ++it) stack.push_back(std::move(*it));
    }

    const std::atomic<bool>* cancelled_;
    std::vector<std::string>& failedDirs_;
};

bool underAny(const std::string& path, const std::vector<std::string>& folders) {
    return std::any_of(folders.begin(), folders.end(), [&](const std::string& f) { return isUnder(path, f); });
}

}  // namespace

Reader tagReader(const Clock* clock) {
    return [clock](const std::string& path) -> std::optional<Track> {
        MetadataReader::Options o;
        o.clock = clock;
        auto r = MetadataReader::read(path, false, o);
        return r ? std::optional<Track>(std::move(r->track)) : std::nullopt;
    };
}

bool isUnder(const std::string& path, const std::string& folder) {
    if (folder.empty()) return false;
    if (folder.back() == '/') return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0;
    return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

Result scan(const std::vector<std::string>& folders, const std::vector<std::string>& allFolders,
            LibraryDB& db, bool force, const std::function<void(const std::string&)>& progress,
            const std::function<void()>& batch, const Options& options) {
    const Clock& clock = options.clock ? *options.clock : Clock::system();
    const auto cancelled = [&] { return options.cancelled && options.cancelled->load(); };
    const auto available = [&](const std::string& f) {
        return options.isAvailable ? options.isAvailable(f) : FolderAccess::isAvailable(f);
    };

    Result result;
    const auto fingerprints = db.fingerprints();
    const double now = clock.now();

    std::unordered_set<std::string> seen;
    std::vector<AudioEntry> toRead;
    FailedFiles failed(FailedFiles::besideDatabase(db.filePath()));
    std::vector<std::string> scanned;
    std::vector<std::string> failedDirs;  // subfolders whose listing failed
    FolderWalk walk(options.cancelled, failedDirs);

    for (const auto& folder : folders) {
        if (cancelled()) return result;
        if (!available(folder)) {
            result.unreachable.push_back(folder);
            continue;
        }
        const size_t before = seen.size();
        const bool opened = walk.run(folder, [&](AudioEntry&& e) {
            seen.insert(e.path);
            const double age = now - e.mtime;
            // A modification time in the future is taken as settled: otherwise
            // such a file would never be read and the rescans would never end.
            if (age >= 0 && age < kSettleAge) {
                result.settling = true;
                return;
            }
            if (!force && !fingerprints.empty()) {
                const auto it = fingerprints.find(e.path);
                if (it != fingerprints.end() && std::abs(it->second.mtime - e.mtime) < kUnchangedTolerance &&
                    it->second.size == e.size)
                    return;
            }
            // A file that made no track is read again once it changed.
            if (!force && failed.unchanged(e.path, e.mtime, e.size)) return;
            toRead.push_back(std::move(e));
            if (toRead.size() % kWalkProgressStep == 0)
                progress(Loc::translate("Encontrados %@ archivos nuevos…", {std::to_string(toRead.size())}));
        });
        if (!opened) {
            result.unreachable.push_back(folder);
            continue;
        }
        if (seen.size() > before) {
            scanned.push_back(folder);
        } else {
            const bool hasRows = std::any_of(fingerprints.begin(), fingerprints.end(),
                                             [&](const auto& fp) { return isUnder(fp.first, folder); });
            (hasRows ? result.unreachable : scanned).push_back(folder);
        }
    }
    if (cancelled()) return result;

    const auto isGone = [&](const std::string& path) {
        if (seen.count(path)) return false;
        if (underAny(path, failedDirs)) return false;  // its folder could not be listed
        return underAny(path, scanned) || !underAny(path, allFolders);
    };
    std::vector<std::string> gone;
    for (const auto& [path, fp] : fingerprints)
        if (isGone(path)) gone.push_back(path);
    db.deletePaths(gone);
    failed.retain([&](const std::string& path) { return !isGone(path); });

    const Reader reader = options.reader ? options.reader : tagReader(&clock);
    const size_t total = toRead.size();
    const std::string totalText = std::to_string(total);
    std::vector<Track> pending;
    std::vector<std::string> unreadable;  // rows of files that no longer make a track
    // A full batch is written on a thread of its own while the next one is
    // read; batch() follows once it is in the database.
    std::future<void> writing;
    const auto written = [&] {
        if (!writing.valid()) return;
        writing.get();
        batch();
    };
    // A batch's worth of files is read `readers` at a time, then taken in walk order here.
    struct Read {
        std::optional<Track> track;
        bool timedOut = false;
    };
    std::vector<Read> reads;
    for (size_t from = 0; from < total && !cancelled(); from += kBatchSize) {
        const size_t to = std::min(total, from + kBatchSize);
        reads.assign(to - from, Read{});
        std::atomic<size_t> next{from};
        const auto readSome = [&] {
            for (size_t i = next++; i < to && !cancelled(); i = next++) {
                Read& r = reads[i - from];
                r.track = reader(toRead[i].path);
                r.timedOut = !r.track && FfmpegTagReader::lastProbeTimedOut();
            }
        };
        std::vector<std::future<void>> helpers;
        for (size_t h = 1; h < options.readers && h < to - from; ++h)
            helpers.push_back(std::async(std::launch::async, readSome));
        readSome();
        for (auto& helper : helpers) helper.get();
        for (size_t i = from; i < to; ++i) {
            if (cancelled()) break;
            const AudioEntry& entry = toRead[i];
            Read& r = reads[i - from];
            if (r.track) {
                pending.push_back(std::move(*r.track));
                failed.forget(entry.path);
            } else if (!r.timedOut) {  // a stalled volume is tried again next time
                failed.record(entry.path, entry.mtime, entry.size);
                if (fingerprints.count(entry.path)) unreadable.push_back(entry.path);
            }
            if (pending.size() >= kBatchSize) {
                written();
                writing = std::async(std::launch::async, [&db, tracks = std::move(pending)] { db.upsert(tracks); });
                pending.clear();
            }
            if ((i + 1) % kReadProgressStep == 0)
                progress(Loc::translate("Indexando %@ de %@…", {std::to_string(i + 1), totalText}));
        }
    }
    written();
    db.upsert(pending);
    db.deletePaths(unreadable);
    failed.save();
    if (total > 0 || !gone.empty()) batch();
    return result;
}

}  // namespace quavel::Scanner
