#include "Tags/FLACWriter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "Library/FlacComments.h"
#include "Platform/Paths.h"
#include "Platform/ReadOnlyFile.h"
#include "Platform/Random.h"
#include "Platform/SelfWrites.h"
#include "Platform/SystemError.h"
#include "Platform/UniqueFd.h"
#include "Platform/Utf8.h"
#include "Records/Loc.h"
#include "Records/SystemErrorText.h"
#include "Tags/FLACWriteError.h"
#include "Tags/TagFileOps.h"

namespace quavel::FLACWriter {
namespace {

using Fault = FlacCommentsError::Fault;
using Transform = std::function<Comments(const Comments&)>;

constexpr uint32_t kMaxBody = 0xFFFFFF;
constexpr const char* kTempMarker = ".quavel-tmp";

FLACWriteError corrupt(const char* detail, const std::vector<std::string>& args = {}) {
    return FLACWriteError::corrupt(Loc::translate(detail, args));
}

// The caller names the file; the user reads what went wrong in their language.
FLACWriteError ioFailure() { return FLACWriteError::io(SystemErrorText::meaning(errno)); }

// The reader's faults in the writer's terms.
[[noreturn]] void rethrow(const FlacCommentsError& e, const std::string& path) {
    switch (e.fault()) {
    case Fault::notFLAC: throw FLACWriteError::notFLAC();
    case Fault::blockHeader: throw corrupt("cabecera de bloque");
    case Fault::blockBody: throw corrupt("bloque %@", {std::to_string(e.blockType())});
    case Fault::tooManyBlocks: throw corrupt("demasiados bloques");
    case Fault::noStreamInfo: throw corrupt("falta STREAMINFO");
    case Fault::commentsCutShort: throw corrupt("comentarios dañados");
    case Fault::unreadable: break;
    }
    throw SystemError::fromErrno("read", path, errno ? errno : EIO);
}

void putLe32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

std::string blockHeader(uint8_t type, bool last, uint32_t length) {
    return {char(type | (last ? 0x80 : 0)), char((length >> 16) & 0xFF), char((length >> 8) & 0xFF),
            char(length & 0xFF)};
}

std::string commentBody(const std::string& vendor, const Comments& comments) {
    std::string body;
    putLe32(body, uint32_t(vendor.size()));
    body += vendor;
    putLe32(body, uint32_t(comments.size()));
    for (const std::string& c : comments) {
        if (c.size() > kMaxBody) throw corrupt("bloque demasiado grande");
        putLe32(body, uint32_t(c.size()));
        body += c;
        if (body.size() > kMaxBody) throw corrupt("bloque demasiado grande");
    }
    if (body.size() > kMaxBody) throw corrupt("bloque demasiado grande");
    return body;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Temporary files an interrupted write of this file left behind. Called
// while holding the file's lock, so no live write of ours owns them; only
// regular files go (unlink never follows a link).
void removeLeftovers(const std::string& dir, const std::string& stem) {
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(dir.c_str()), ::closedir);
    if (!folder) return;
    while (const dirent* e = ::readdir(folder.get())) {
        const std::string name = e->d_name;
        if (name.compare(0, stem.size(), stem) != 0) continue;
        if (name.size() != stem.size() && name[stem.size()] != '-') continue;
        const std::string path = dir + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
    }
}

// Whether `name` is a temporary file as this writer names them:
// ".<track>.quavel-tmp-" and six letters or digits.
bool isTempName(const std::string& name) {
    const size_t marker = name.rfind(std::string(kTempMarker) + "-");
    if (name.size() < 2 || name[0] != '.' || marker == std::string::npos || marker < 2) return false;
    const std::string tail = name.substr(marker + std::strlen(kTempMarker) + 1);
    return tail.size() == 6 && std::all_of(tail.begin(), tail.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
    });
}

// The note of the write under way: the path of its temporary file, kept
// while it exists, so that a write cut short by a kill leaves no copy of a
// whole track behind once the program starts again. Best effort: a note
// that cannot be written only means such a file would stay.
std::mutex noteMutex;
std::string notePath;  // guarded by noteMutex; "" = the support folder's

std::string pendingNote() {
    std::lock_guard lock(noteMutex);
    return notePath.empty() ? Paths::supportDir() + "/tag-write.pending" : notePath;
}

void notePending(const std::string& temp) {
    const UniqueFd fd(::open(pendingNote().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd) writeAll(fd.get(), temp);
}

void clearPending() { ::unlink(pendingNote().c_str()); }

// Streams bytes from the original into the new file through one buffer.
class Copier {
public:
    Copier(TagFileOps& ops, int from, int to, std::string tempPath)
        : ops_(ops), from_(from), to_(to), tempPath_(std::move(tempPath)) {}

    void put(std::string_view bytes) {
        if (!ops_.writeAll(to_, bytes)) throw ioFailure();
        written_ += bytes.size();
    }
    // Exactly length bytes from offset; a file that ends early has changed.
    void copy(uint64_t offset, uint64_t length) {
        while (length > 0) {
            const ssize_t n = chunk(offset, length);
            if (n == 0) throw FLACWriteError::io(Loc::translate("tamaño inesperado"));
            offset += uint64_t(n);
            length -= uint64_t(n);
        }
    }
    // Everything from offset to the end of the file; the bytes copied.
    uint64_t copyRest(uint64_t offset) {
        uint64_t copied = 0;
        while (const ssize_t n = chunk(offset + copied, kCopyChunk)) copied += uint64_t(n);
        return copied;
    }
    uint64_t written() const { return written_; }

private:
    ssize_t chunk(uint64_t offset, uint64_t most) {
        if (!buffer_) buffer_.reset(new char[kCopyChunk]);
        const size_t want = most < kCopyChunk ? size_t(most) : kCopyChunk;
        const ssize_t n = ops_.readAt(from_, buffer_.get(), want, off_t(offset));
        if (n < 0) throw ioFailure();
        if (n > 0) put(std::string_view(buffer_.get(), size_t(n)));
        return n;
    }

    TagFileOps& ops_;
    int from_, to_;
    std::string tempPath_;
    std::unique_ptr<char[]> buffer_;
    uint64_t written_ = 0;
};

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// One write at a time in this process: writes are sequential by design, and
// this keeps two of them off one file.
std::mutex writeMutex;

struct Parsed {
    FlacComments::Layout layout;
    FlacComments::CommentBlock comments;
    int commentBlocks = 0;
};

Parsed parse(const ReadOnlyFile& file, const std::string& path) {
    Parsed out;
    try {
        out.layout = FlacComments::layout(file);
    } catch (const FlacCommentsError& e) {
        rethrow(e, path);
    }
    for (const FlacComments::Block& b : out.layout.blocks) {
        if (b.type != 4) continue;
        if (++out.commentBlocks > 1) continue;
        const auto body = file.read(b.bodyAt, b.length);
        if (!body) throw SystemError::fromErrno("read", path, errno ? errno : EIO);
        if (body->size() != b.length) throw corrupt("bloque %@", {"4"});
        out.comments = FlacComments::comments(*body);
    }
    return out;
}

void write(const std::string& path, const ReadOnlyFile& file, const struct stat& before, const Parsed& parsed,
           const Comments& comments, TagFileOps& ops) {
    // Refuse what a rewrite would silently lose or could not read back.
    if (parsed.commentBlocks > 1) throw corrupt("más de un bloque de comentarios");
    if (!parsed.comments.whole()) throw corrupt("comentarios dañados");
    const FlacComments::Layout& layout = parsed.layout;
    std::vector<FlacComments::Block> kept;
    for (size_t i = 1; i < layout.blocks.size(); ++i)
        if (layout.blocks[i].type != 1 && layout.blocks[i].type != 4) kept.push_back(layout.blocks[i]);
    if (kept.size() + 3 > size_t(FlacComments::kMaxBlocks)) throw corrupt("demasiados bloques");
    const std::string body = commentBody(parsed.comments.vendor, comments);

    const FlacComments::Block& info = layout.blocks.front();
    uint64_t headLength = layout.id3Length + 4 + (4 + info.length) + (4 + body.size()) + (4 + kPadding);
    for (const auto& b : kept) headLength += 4 + b.length;

    const std::string dir = folderOf(path);
    const std::string stem = "." + nameOf(path) + kTempMarker;
    removeLeftovers(dir, stem);
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
        temp = dir + "/" + stem + "-";
        for (int i = 0; i < 6; ++i) temp += kDigits[Random::system().below(36)];
        notePending(temp);
        fd = ops.createExclusive(temp, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        clearPending();
        throw FLACWriteError::io(Loc::translate("no se pudo crear el temporal"));
    }
    // The folder watcher leaves the new file's events out, as the original's.
    SelfWrites::Scope markTemp(temp);

    try {
        Copier copier(ops, file.fd(), fd, temp);
        copier.copy(0, layout.id3Length);
        copier.put("fLaC");
        copier.put(blockHeader(0, false, info.length));
        copier.copy(info.bodyAt, info.length);
        copier.put(blockHeader(4, false, uint32_t(body.size())));
        copier.put(body);
        for (const auto& b : kept) {
            copier.put(blockHeader(b.type, false, b.length));
            copier.copy(b.bodyAt, b.length);
        }
        copier.put(blockHeader(1, true, kPadding));
        copier.put(std::string(kPadding, '\0'));
        const uint64_t copied = copier.copyRest(layout.audioOffset);

        if (ops.fchmod(fd, before.st_mode & 07777) != 0) throw ioFailure();
        [[maybe_unused]] const int owned = ::fchown(fd, before.st_uid, before.st_gid);  // best effort
        if (ops.fsync(fd) != 0) throw ioFailure();
        const int closed = ops.close(std::exchange(fd, -1));
        if (closed != 0) throw ioFailure();

        struct stat original {}, fresh {};
        if (ops.stat(path, &original) != 0) throw ioFailure();
        if (ops.stat(temp, &fresh) != 0) throw ioFailure();
        if (layout.audioOffset + copied != uint64_t(original.st_size) ||
            headLength + copied != uint64_t(fresh.st_size) || copier.written() != headLength + copied)
            throw FLACWriteError::io(Loc::translate("tamaño inesperado"));
        // Another program changed the file since it was read: its change
        // would be lost by the swap.
        if (!sameFile(before, original)) throw FLACWriteError::io(Loc::translate("el archivo cambió mientras se escribía"));
        // The new file must read back as the file it is meant to be.
        const auto check = ReadOnlyFile::open(temp);
        try {
            if (!check || FlacComments::layout(*check).audioOffset != headLength) throw std::runtime_error("layout");
        } catch (const std::exception&) {
            throw FLACWriteError::io(Loc::translate("el archivo nuevo no se puede leer"));
        }
        if (ops.rename(temp, path) != 0) throw ioFailure();
    } catch (...) {
        if (fd >= 0) ops.close(fd);
        ops.unlink(temp);
        clearPending();
        throw;
    }
    clearPending();
    // The swap is done; a folder that cannot be flushed only delays it.
    ops.fsyncDir(dir);
}

void rewrite(const std::string& given, bool dryRun, const Transform& transform, TagFileOps* ops) {
    char resolved[PATH_MAX];
    // A link is followed so the real file is rewritten and the link stays.
    if (!::realpath(given.c_str(), resolved)) throw SystemError::fromErrno("realpath", given, errno);
    const std::string path = resolved;
    std::unique_lock<std::mutex> serial(writeMutex, std::defer_lock);
    if (!dryRun) serial.lock();

    errno = 0;
    const auto file = ReadOnlyFile::open(path);
    if (!file) throw SystemError::fromErrno("open", path, errno ? errno : EINVAL);
    struct stat before {};
    if (::fstat(file->fd(), &before) != 0) throw SystemError::fromErrno("fstat", path, errno);
    if (!dryRun && ::flock(file->fd(), LOCK_EX | LOCK_NB) != 0)
        throw FLACWriteError::io(Loc::translate("el archivo está en uso"));

    const Parsed parsed = parse(*file, path);
    Comments result = transform(parsed.comments.entries);
    if (dryRun) return;
    SelfWrites::Scope mark(path);
    write(path, *file, before, parsed, result, ops ? *ops : TagFileOps::system());
}

bool validKey(const std::string& key) {
    if (key.empty()) return false;
    for (const char c : key)
        if (c < 0x20 || c > 0x7D || c == '=') return false;
    return true;
}

std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

}  // namespace

Comments applyUpdate(const Comments& current, const TagChanges& set) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : set) {
        if (!validKey(key)) throw std::invalid_argument("FLACWriter: invalid tag key");
        keys.push_back(upper(key));
    }
    Comments out;
    for (const std::string& entry : current) {
        const size_t eq = entry.find('=');
        const bool replaced =
            eq != std::string::npos && std::find(keys.begin(), keys.end(), upper(entry.substr(0, eq))) != keys.end();
        if (!replaced) out.push_back(entry);
    }
    for (const auto& [key, value] : set)
        if (value && !value->empty()) out.push_back(upper(key) + "=" + *value);
    return out;
}

Comments readComments(const std::string& path) {
    Comments out;
    rewrite(path, true, [&](const Comments& current) { return out = current; }, nullptr);
    return out;
}

void replaceComments(const std::string& path, const Comments& comments, TagFileOps* ops) {
    rewrite(path, false, [&](const Comments&) { return comments; }, ops);
}

void setPendingNote(const std::string& path) {
    std::lock_guard lock(noteMutex);
    notePath = path;
}

int removeInterrupted() {
    std::lock_guard serial(writeMutex);
    const std::string note = pendingNote();
    std::string temp;
    if (const auto file = ReadOnlyFile::open(note)) {
        if (const auto bytes = file->read(0, PATH_MAX)) temp = *bytes;
    }
    ::unlink(note.c_str());
    struct stat st {};
    if (temp.empty() || !isTempName(nameOf(temp)) || ::lstat(temp.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return ::unlink(temp.c_str()) == 0 ? 1 : 0;
}

void updateTags(const std::string& path, const TagChanges& set, TagFileOps* ops) {
    // The keys and values are checked before the file is opened. Vorbis
    // comments are UTF-8, and a NUL would end the value for many readers.
    applyUpdate({}, set);
    for (const auto& [key, value] : set)
        if (value && (value->find('\0') != std::string::npos || !isValidUtf8(*value)))
            throw FLACWriteError::badValue(key);
    rewrite(path, false, [&](const Comments& current) { return applyUpdate(current, set); }, ops);
}

}  // namespace quavel::FLACWriter
