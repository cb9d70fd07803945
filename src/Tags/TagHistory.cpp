/*
 * Keeps tag states as JSON files and writes them back into FLAC files on request. restore and
 * clear pick the files they will touch, call record to save the current comments, and only then
 * let FLACWriter replace them, so a failed record leaves those files as they were. record and
 * importFile both use store, which adds a snapshot under a free name. all reads the folder afresh
 * on each call and entries filters its result, so no list is cached between calls.
 */
#include "Tags/TagHistory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <memory>

#include "Platform/AtomicFile.h"
#include "Platform/Clock.h"
#include "Platform/Crypto.h"
#include "Platform/Paths.h"
#include "Platform/SystemError.h"
#include "Platform/Text.h"
#include "Platform/UniqueFd.h"
#include "Records/Loc.h"
#include "Tags/FLACWriter.h"

namespace quavel::TagHistory {
namespace {

// Gives the extension in ASCII lower case, without its dot. A dot before the last slash belongs to
// a folder: "/m/a.b/song" gives "", while "/m/a.b/Song.FLAC" gives "flac".
std::string lowerExtension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext;
}

bool isFlac(const std::string& path) { return lowerExtension(path) == "flac"; }

std::string fileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "yyyyMMdd-HHmmss-SSS" in local time, "-", six upper-case hex digits.
std::string newId(double now) {
    // floor keeps the fraction at or above zero even for times before 1970: 12.25 gives 12 and 250
    // ms, -0.25 gives -1 and 750 ms.
    const auto seconds = time_t(std::floor(now));
    const int millis = std::clamp(int((now - double(seconds)) * 1000), 0, 999);
    struct tm local {};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    char ms[8];
    std::snprintf(ms, sizeof ms, "-%03d-", millis);
    std::string suffix = Crypto::randomHex(3);
    for (char& c : suffix)
        if (c >= 'a' && c <= 'f') c = char(c - 'a' + 'A');
    return stamp + std::string(ms) + suffix;
}

// An id that can only name a file inside the folder.
bool safeId(const std::string& id) {
    // Neither "/" nor "." passes, so an id such as "../x" cannot lead out of the folder.
    if (id.empty() || id.size() > 64) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_';
    });
}

// Writes the snapshot under its id without ever replacing a file: the bytes
// go to a hidden file first, which is then linked to the final name (link
// fails when the name is taken). On a taken name, `renew` gives the
// snapshot a new id, or the write fails with EEXIST when it is empty.
void store(TagSnapshot& snapshot, const std::function<std::string()>& renew) {
    const std::string folder = dir();
    // Each round writes a new hidden file, because the id is also inside the JSON and a renewed id
    // changes the bytes.
    for (int attempt = 0;; ++attempt) {
        const std::string final = folder + "/" + snapshot.id + ".json";
        const std::string temp = folder + "/." + snapshot.id + ".json.tmp-" + Crypto::randomHex(4);
        {
            UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!fd) throw SystemError::fromErrno("open", temp, errno);
            // The bytes are flushed before link gives them their final name, so that name does not
            // appear on a half-written snapshot.
            if (!writeAll(fd.get(), snapshot.toJson()) || ::fsync(fd.get()) != 0 || fd.close() != 0) {
                // The unlink below may overwrite errno, so the cause is kept first.
                const int err = errno;
                ::unlink(temp.c_str());
                throw SystemError::fromErrno("write", temp, err);
            }
        }
        const int linked = ::link(temp.c_str(), final.c_str());
        const int err = errno;
        ::unlink(temp.c_str());
        if (linked == 0) break;
        // attempt starts at 0, so eight renewals are allowed and a ninth taken name ends in the
        // error.
        if (err != EEXIST || !renew || attempt >= 8) throw SystemError::fromErrno("link", final, err);
        snapshot.id = renew();
    }
    // Flushing the folder puts the new name itself on disk. A failure here is ignored, as the
    // snapshot is already in place.
    if (UniqueFd d(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); d) ::fsync(d.get());
}

// Sets unreadable when the bytes were read but are not a snapshot. A file that could not be read
// gives nothing and leaves the flag alone, so all does not move it aside.
std::optional<TagSnapshot> readSnapshot(const std::string& path, bool* unreadable = nullptr) {
    bool missing = false;
    const auto bytes = AtomicFile::read(path, nullptr, &missing);
    if (!bytes) return std::nullopt;
    auto snapshot = TagSnapshot::fromJson(*bytes);
    if (!snapshot && unreadable) *unreadable = true;
    return snapshot;
}

}  // namespace

std::string dir() {
    const std::string folder = Paths::supportDir() + "/tag-history";
    Paths::makeDirs(folder);
    return folder;
}

// Reads all the comments before anything is stored. When no path is a FLAC file, a snapshot with
// an empty file list is still written.
TagSnapshot record(const std::string& source, const std::string& title, const std::vector<std::string>& paths,
                   const Clock& clock) {
    TagSnapshot snapshot;
    for (const std::string& path : paths)
        if (isFlac(path)) snapshot.files.push_back({path, FLACWriter::readComments(path)});
    const double now = clock.now();
    snapshot.id = newId(now);
    snapshot.date = int64_t(std::floor(now));
    snapshot.source = source;
    snapshot.title = title;
    // A renewed id is drawn from the clock again, while date keeps the first reading, so the two
    // may differ slightly.
    store(snapshot, [&] { return newId(clock.now()); });
    return snapshot;
}

TagSnapshot record(const std::string& source, const std::string& title, const std::vector<std::string>& paths) {
    return record(source, title, paths, Clock::system());
}

std::vector<TagSnapshot> all() {
    const std::string folder = dir();
    std::vector<TagSnapshot> out;
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
    if (!listing) return out;
    // Names are gathered before any file is handled, since moving files aside while readdir is
    // still walking the folder could disturb the listing.
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(listing.get())) {
        const std::string name = e->d_name;
        // The last dot decides, so the ".<id>.json.tmp-<hex>" files of store are passed over, and
        // so is a file named just ".json".
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0 && name.compare(dot, std::string::npos, ".json") == 0) names.push_back(name);
    }
    for (const std::string& name : names) {
        bool damaged = false;
        if (auto snapshot = readSnapshot(folder + "/" + name, &damaged))
            out.push_back(std::move(*snapshot));
        else if (damaged)
            AtomicFile::moveAside(folder + "/" + name);
    }
    std::stable_sort(out.begin(), out.end(), [](const TagSnapshot& a, const TagSnapshot& b) {
        // date holds whole seconds; within one second the id decides, as its fixed-width
        // milliseconds sort as text: "-450-" comes before "-120-".
        return a.date != b.date ? a.date > b.date : a.id > b.id;
    });
    return out;
}

std::vector<TagSnapshot> entries(const std::set<std::string>& paths) {
    // Both sides are normalised, so an "é" stored as one character matches an "e" followed by a
    // combining accent.
    std::set<std::string> wanted;
    for (const std::string& p : paths) wanted.insert(Text::nfc(p));
    std::vector<TagSnapshot> out;
    for (TagSnapshot& s : all())
        if (std::any_of(s.files.begin(), s.files.end(), [&](const auto& f) { return wanted.count(Text::nfc(f.path)); }))
            out.push_back(std::move(s));
    return out;
}

std::vector<std::string> restore(const TagSnapshot& snapshot, const PathFilter& allowed) {
    std::vector<std::string> kept;
    // These point into snapshot.files, which stays unchanged during the call, and run parallel to
    // kept.
    std::vector<const TagSnapshot::FileTags*> files;
    for (const auto& f : snapshot.files) {
        struct stat st {};
        // A snapshot may come from outside: only FLAC files that exist, by
        // absolute path, and that the caller allows, are ever written.
        if (f.path.empty() || f.path.front() != '/' || !isFlac(f.path)) continue;
        if (::stat(f.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // An empty filter allows every file that passed the checks above.
        if (allowed && !allowed(f.path)) continue;
        kept.push_back(f.path);
        files.push_back(&f);
    }
    if (kept.empty()) throw TagHistoryError(Loc::translate("Ninguno de los archivos de esa copia sigue en su sitio."));
    record("Restaurar", Loc::translate("Antes de restaurar «%@»", {snapshot.title}), kept);
    for (const auto* f : files) FLACWriter::replaceComments(f->path, f->comments);
    return kept;
}

// Paths with another extension are dropped without an error as long as one FLAC file remains:
// "a.mp3" and "b.flac" clear just "b.flac".
void clear(const std::vector<std::string>& paths, const std::string& title) {
    std::vector<std::string> flac;
    std::copy_if(paths.begin(), paths.end(), std::back_inserter(flac), isFlac);
    if (flac.empty()) throw TagHistoryError(Loc::translate("Solo se pueden borrar etiquetas de archivos FLAC."));
    record("Borrar etiquetas", title, flac);
    for (const std::string& path : flac) FLACWriter::replaceComments(path, {});
}

TagSnapshot importFile(const std::string& path) {
    const auto refused = [&] {
        return TagHistoryError(Loc::translate("%@ no es una copia de etiquetas de Quavel.", {fileName(path)}));
    };
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw SystemError::fromErrno("stat", path, errno);
    // The size is checked before reading, so an oversized file is not loaded into memory.
    if (!S_ISREG(st.st_mode) || uint64_t(st.st_size) > kMaxImportBytes) throw refused();
    std::string error;
    const auto bytes = AtomicFile::read(path, &error);
    // The reader reports its failure as text, so EIO serves as the general error code beside it.
    if (!bytes) throw SystemError("read", EIO, error);
    auto snapshot = TagSnapshot::fromJson(*bytes);
    // The id comes from the imported text and becomes part of a path below, so it is checked
    // before its first use there.
    if (!snapshot || snapshot->files.empty() || !safeId(snapshot->id)) throw refused();
    // The very same snapshot stored again changes nothing.
    if (const auto existing = readSnapshot(dir() + "/" + snapshot->id + ".json"); existing && *existing == *snapshot)
        return *snapshot;
    // On a taken name the import gets an id from the present time but keeps its own date; the
    // returned snapshot carries the id really used.
    store(*snapshot, [] { return newId(Clock::system().now()); });
    return *snapshot;
}

}  // namespace quavel::TagHistory
