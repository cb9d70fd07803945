// The token and the information file of LocalAPI.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "API/LocalAPI.h"
#include "Platform/AtomicFile.h"
#include "Platform/Crypto.h"
#include "Platform/Paths.h"
#include "Platform/SystemError.h"
#include "Version.h"

namespace quavel {
namespace {

// Twenty-four bytes make 48 hexadecimal digits. A different value makes stored tokens fail the
// length check, so the next start draws a new one.
constexpr size_t kTokenBytes = 24;

// Upper-case digits are refused too, so only the exact form expected of a generated token is
// reused.
bool wellFormedToken(const std::string& token) {
    if (token.size() != 2 * kTokenBytes) return false;
    for (const char c : token)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Owned by this user and closed to everyone else.
bool privateTo(const struct stat& st) { return st.st_uid == ::geteuid() && (st.st_mode & 077) == 0; }

// "/a/api.json" gives "/a" and a bare "api.json" gives ".". For "/api.json" the slash is at 0, and
// the minimum length of 1 keeps "/" instead of an empty path.
std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, std::max<size_t>(slash, 1));
}

}  // namespace

std::string LocalAPI::defaultInfoPath() { return Paths::supportDir() + "/api.json"; }

std::string LocalAPI::loadOrCreateToken(const std::string& infoPath) {
    struct stat st {};
    // A token others could read or plant is not worth keeping.
    if (::lstat(infoPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && privateTo(st)) {
        if (const auto text = AtomicFile::read(infoPath)) {
            if (const auto json = parseJson(*text); json && json->is_object()) {
                const auto token = json->find("token");
                if (token != json->end() && token->is_string() && wellFormedToken(token->get<std::string>()))
                    return token->get<std::string>();
            }
        }
    }
    // Nothing is stored here: a new token reaches the disk only through writeInfo, once a port is
    // bound.
    return Crypto::randomHex(kTokenBytes);
}

bool LocalAPI::writeInfo(const std::string& infoPath, uint16_t port, const std::string& token, std::string* error) {
    const std::string folder = folderOf(infoPath);
    if (!Paths::makeDirs(folder, 0700, error)) return false;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        if (error) *error = errnoText("lstat", folder, errno);
        return false;
    }
    // A folder of the user's own with mode 0755 has 055 open to others, so it is tightened to
    // 0700. Clearing the same bits in st lets the check below pass without a second lstat; if
    // chmod fails they stay set and the write is refused. A symbolic link is not followed by
    // lstat, so it fails S_ISDIR.
    if (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0 &&
        ::chmod(folder.c_str(), 0700) == 0)
        st.st_mode &= ~mode_t(077);
    if (!S_ISDIR(st.st_mode) || !privateTo(st)) {
        if (error) *error = folder + " is not a folder private to this user";
        return false;
    }
    const Json info = {{"pid", int64_t(::getpid())}, {"port", port}, {"token", token}, {"version", kVersion}};
    // AtomicFile creates the new file 0600 before anything is written to it.
    return AtomicFile::write(infoPath, info.dump(2), 0600, error);
}

}  // namespace quavel
