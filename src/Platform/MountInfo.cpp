/*
 * Splits the kernel's mount table into Mount records and answers questions about them. Text
 * normally comes from readText and goes to parse. deviceText writes a device number in the same
 * form as Mount::device, so the two can be compared as strings, and isNetworkType judges a
 * record's fsType.
 */
#include "Platform/MountInfo.h"

#include <sys/sysmacros.h>

#include <array>
#include <fstream>
#include <sstream>

namespace quavel::MountInfo {
namespace {

// mountinfo escapes space, tab, newline and backslash as \ooo.
std::string unescape(std::string_view field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // Needs three characters after the backslash; a shorter tail, or one that is not octal, is
        // copied as it stands. "\040" becomes character 32, a space.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string_view oct = field.substr(i + 1, 3);
            if (oct.find_first_not_of("01234567") == std::string_view::npos) {
                out += char(std::stoi(std::string(oct), nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

}  // namespace

// Fields are split at white space first and unescaped afterwards; the other order would break a
// path with a space into two fields.
std::vector<Mount> parse(std::string_view text) {
    std::vector<Mount> mounts;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        std::string word;
        while (fields >> word) f.push_back(word);
        // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
        size_t dash = 6;
        while (dash < f.size() && f[dash] != "-") ++dash;
        // The number of optional fields varies, so type and source are counted from the dash. In
        // "25 1 8:2 / / rw shared:1 - ext4 /dev/sda2 rw" the dash is field 7, the type field 8 and
        // the source field 9. A line without a dash is skipped.
        if (f.size() < 5 || dash + 2 >= f.size()) continue;
        mounts.push_back(Mount{f[2], unescape(f[3]), unescape(f[4]), unescape(f[dash + 1]), unescape(f[dash + 2])});
    }
    return mounts;
}

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    // Reads to the end of the stream without asking for a size, since files under /proc report 0.
    text << in.rdbuf();
    return text.str();
}

std::string deviceText(dev_t device) {
    return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

bool isNetworkType(std::string_view fsType) {
    static constexpr std::array<std::string_view, 18> kinds{
        "nfs",        "nfs4",           "cifs",        "smb3",      "smbfs",     "ncpfs",
        "9p",         "ceph",           "afs",         "davfs",     "coda",      "lustre",
        "fuse.sshfs", "fuse.gvfsd-fuse", "fuse.rclone", "fuse.s3fs", "fuse.smbnetfs", "fuse.glusterfs",
    };
    // The whole name must match, in lower case: "fuse.sshfs" is found, "sshfs" is not.
    for (const auto kind : kinds)
        if (fsType == kind) return true;
    return false;
}

}  // namespace quavel::MountInfo
