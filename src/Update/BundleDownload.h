#pragma once
// Downloads an update bundle into a private folder (mode 0700, made fresh for
// the attempt), hashing it while it streams: the bytes are checked against
// the signed feed's size and SHA-256 before anything reads them. Blocking:
// runs on the updater's queue. A failed attempt leaves nothing behind.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "Platform/UniqueFd.h"

namespace quavel {

class Http;

struct BundleDownload {
    enum class Outcome { Ok, Failed, WrongHash };
    Outcome outcome = Outcome::Failed;
    std::string folder;  // the attempt's private folder (Ok only)
    std::string file;    // folder + "/Quavel.tar.xz"
    UniqueFd fd;         // the verified file, open for reading from its start

    // parentDir: where the attempt's folder is made (beside the installed
    // bundle, so the new one can be renamed into place). progress gets the
    // fraction done, from the calling thread.
    static BundleDownload run(const Http& http, const std::string& url, const std::string& userAgent,
                              int64_t size, const std::string& sha256Hex, const std::string& parentDir,
                              const std::function<void(double)>& progress,
                              const std::atomic<bool>* cancel = nullptr);
};

// Removes a folder and everything in it, following no links.
void removeTree(const std::string& path);

}  // namespace quavel
