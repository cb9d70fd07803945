/*
 * Replaces files whole, reads them, moves bad ones aside and clears leftover temporary files. A
 * Writer collects bytes in a temporary file beside the target, and commit() renames it over the
 * target, so readers see either the old content or the new. Without a successful commit the
 * destructor removes the temporary file and the target stays as it was. From construction to
 * destruction the Writer keeps its path marked in SelfWrites.
 */
#include "Platform/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <string_view>
#include <vector>

#include "Platform/Clock.h"
#include "Platform/SelfWrites.h"
#include "Platform/SystemError.h"
#include "Platform/UniqueFd.h"

#include <utility>

namespace quavel::AtomicFile {
namespace {

// Always returns false, so a caller can report and return in one statement; a null error drops the
// text.
bool fail(std::string* error, const char* call, const std::string& subject, int err) {
    if (error) *error = errnoText(call, subject, err);
    return false;
}

// "a/b" gives "a", "/b" gives "/", and a bare "b" gives ".", the current folder.
std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The rename is only durable once the folder's entry is on disk too.
void syncFolder(const std::string& folder) {
    // Best effort: a failure here is not reported, as the rename has already taken place.
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) ::fsync(fd.get());
}

// rename that refuses an existing target. Some file systems lack
// RENAME_NOREPLACE; there a link() gives the same guarantee.
int renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Only these two errors mean the flag is not supported; others, EEXIST among them, go to the
    // caller with errno intact.
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // link() also fails with EEXIST on an existing target, so callers see the same errno either
    // way. For a moment both names exist.
    if (::link(from.c_str(), to.c_str()) != 0) return -1;
    ::unlink(from.c_str());
    return 0;
}

std::string utcStamp(double seconds) {
    // Floor, not truncation, keeps times before 1970 in the right second: -0.5 becomes -1, not 0.
    const time_t t = time_t(std::floor(seconds));
    tm parts{};
    gmtime_r(&t, &parts);
    char buf[32];
    strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &parts);
    return buf;
}

// What a Writer names its file beside the target: the target's name, then
// ".tmp-" and six characters mkostemp picks.
constexpr std::string_view kTmpMark = ".tmp-";
constexpr size_t kTmpSuffix = 6;

// "a.json.tmp-Ab12Cd" has 17 characters, so the mark is looked for at 17 - 6 - 5 = 6 and found.
// ".tmp-Ab12Cd" alone is refused, having no target name before the mark.
bool isWriterFile(std::string_view name) {
    if (name.size() <= kTmpMark.size() + kTmpSuffix) return false;
    const size_t mark = name.size() - kTmpSuffix - kTmpMark.size();
    if (name.substr(mark, kTmpMark.size()) != kTmpMark) return false;
    for (const char c : name.substr(mark + kTmpMark.size()))
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

// Does not throw when the temporary file cannot be made: the error is kept and append() and
// commit() return false. The file sits in the target's folder because rename() cannot cross file
// systems.
Writer::Writer(std::string path) : path_(std::move(path)) {
    // The folder watcher is not to take this program's own saves for changes.
    SelfWrites::begin(path_);
    marked_ = true;
    std::string tmpl = path_ + std::string(kTmpMark) + std::string(kTmpSuffix, 'X');
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    // mkstemp creates the file 0600, so a secret is never readable by others.
    fd_.reset(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd_)
        fail("mkostemp", tmpl, errno);
    else
        tmp_ = name.data();
}

// Emptying tmp_ and marked_ in the source keeps its destructor from deleting the file or ending
// the mark that now belong to the new Writer.
Writer::Writer(Writer&& other) noexcept
    : path_(std::move(other.path_)),
      tmp_(std::exchange(other.tmp_, {})),
      fd_(std::move(other.fd_)),
      error_(std::move(other.error_)),
      marked_(std::exchange(other.marked_, false)) {}

Writer::~Writer() {
    fd_.reset();
    if (!tmp_.empty()) ::unlink(tmp_.c_str());
    // Comes last, so the removal of the temporary file still falls within the marked time.
    if (marked_) SelfWrites::end(path_);
}

bool Writer::fail(const char* call, const std::string& subject, int err) {
    // The first error is kept, since later ones tend to follow from it.
    if (error_.empty()) error_ = errnoText(call, subject, err);
    return false;
}

bool Writer::append(std::string_view bytes) {
    if (!ok() || !fd_) return false;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("write", tmp_, errno);
        }
        // write() may take fewer bytes than asked; the loop goes on with the rest.
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

bool Writer::commit(int mode, Durability durability) {
    if (!ok() || !fd_) return false;
    // A mode of 0 or more wins, then the bits of an existing target, then 0644: -1 over a 0640
    // file keeps 0640.
    mode_t finalMode = 0644;
    struct stat st {};
    if (mode >= 0)
        finalMode = mode_t(mode) & 07777;
    else if (::stat(path_.c_str(), &st) == 0)
        finalMode = st.st_mode & 07777;

    // Set before the rename, so the file never appears under its final name with the 0600 it was
    // created with.
    if (::fchmod(fd_.get(), finalMode) != 0) return fail("fchmod", tmp_, errno);
    const bool durable = durability == Durability::durable;
    // Data must reach the disk before the rename does, or a crash could leave the target's name on
    // incomplete content.
    if (durable && ::fsync(fd_.get()) != 0) return fail("fsync", tmp_, errno);
    // close() can report a write error some file systems kept back.
    if (const int err = fd_.close(); err != 0) return fail("close", tmp_, err);
    if (::rename(tmp_.c_str(), path_.c_str()) != 0) return fail("rename", path_, errno);
    // The temporary name is gone now; clearing it tells the destructor there is nothing to remove.
    tmp_.clear();
    if (durable) syncFolder(folderOf(path_));
    return true;
}

bool write(const std::string& path, std::string_view bytes, int mode, std::string* error, Durability durability) {
    Writer writer(path);
    if (writer.append(bytes) && writer.commit(mode, durability)) return true;
    if (error) *error = writer.error();
    return false;
}

std::optional<std::string> read(const std::string& path, std::string* error, bool* missing) {
    if (missing) *missing = false;
    // Opened without blocking: a FIFO put where a data file belongs must not
    // stop the program at start waiting for a writer. Only files are read.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) {
        // Set only for ENOENT, so a caller can tell a file not there yet from one that exists but
        // cannot be read.
        if (missing) *missing = errno == ENOENT;
        fail(error, "open", path, errno);
        return std::nullopt;
    }
    struct stat st {};
    // Folders pass this check and fail at read() instead, which reports EISDIR.
    if (::fstat(fd.get(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        fail(error, "open", path, EINVAL);
        return std::nullopt;
    }
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(error, "read", path, errno);
            return std::nullopt;
        }
        out.append(buf, size_t(n));
    }
    return out;
}

std::string moveAside(const std::string& path, std::string* error) {
    return moveAside(path, Clock::system(), error);
}

std::string moveAside(const std::string& path, const Clock& clock, std::string* error) {
    const std::string base = path + ".bad-" + utcStamp(clock.now());
    // Tries the plain stamp, then "-1" up to "-999", for files moved aside within the same second.
    for (int n = 0; n < 1000; ++n) {
        const std::string target = n == 0 ? base : base + "-" + std::to_string(n);
        // Never replace an earlier moved-aside file: it is someone's data.
        if (renameNoReplace(path, target) == 0) {
            syncFolder(folderOf(path));
            return target;
        }
        // Only a taken name is worth another try; other errors would meet the next name too.
        if (errno != EEXIST) {
            fail(error, "rename", path, errno);
            return {};
        }
    }
    fail(error, "rename", path, EEXIST);
    return {};
}

// Cannot tell a leftover from the file of a Writer still at work, so call it while none is writing
// in this folder.
int removeOrphans(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (!isWriterFile(entry->d_name)) continue;
        struct stat st {};
        const std::string path = folder + "/" + entry->d_name;
        // lstat() does not follow links, so a symbolic link with a matching name is left alone.
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

}  // namespace quavel::AtomicFile
