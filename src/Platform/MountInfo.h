#pragma once
// The mounted file systems as /proc/self/mountinfo lists them.

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace quavel::MountInfo {

// One line of mountinfo.
struct Mount {
    std::string device;      // "major:minor"
    std::string root;        // the mounted folder's path inside its file system
    std::string mountPoint;
    std::string fsType;
    std::string source;
};

inline constexpr const char* kPath = "/proc/self/mountinfo";

// The mounts listed in mountinfo text (escaped characters restored).
std::vector<Mount> parse(std::string_view text);
// The file's whole text; "" when it cannot be read.
std::string readText(const std::string& path = kPath);

// "major:minor" of a device number, as mountinfo writes it.
std::string deviceText(dev_t device);

// Whether a file system of this type reaches its files over the network:
// NFS, SMB/CIFS, 9P, Ceph, AFS, WebDAV, and the FUSE file systems of
// network clients (sshfs, GVFS, rclone, s3fs, GlusterFS).
bool isNetworkType(std::string_view fsType);

}  // namespace quavel::MountInfo
