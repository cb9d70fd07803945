/*
 * Streams one bundle from the network to disk and to a SHA-256 at the same time, then hands over
 * the open file only when size and digest both match. Every attempt works in a new folder; from
 * the moment that folder exists, each refusal goes through the local fail helper, which deletes
 * it. On success the folder passes to the caller, who deletes it with removeTree.
 */
#include "Update/BundleDownload.h"

#include <fcntl.h>
#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include "Platform/Crypto.h"
#include "Platform/Http.h"

namespace quavel {

void removeTree(const std::string& path) {
    if (path.empty()) return;
    // FTW_DEPTH visits a folder after its contents, so it is empty when its turn comes. The zero
    // result keeps the walk going past an entry that cannot be removed.
    nftw(
        path.c_str(),
        [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p) == 0 ? 0 : 0; },
        16, FTW_DEPTH | FTW_PHYS);
}

BundleDownload BundleDownload::run(const Http& http, const std::string& url, const std::string& userAgent,
                                   int64_t size, const std::string& sha256Hex, const std::string& parentDir,
                                   const std::function<void(double)>& progress,
                                   const std::atomic<bool>* cancel) {
    BundleDownload result;
    std::string templ = parentDir + "/.QuavelUpdate-XXXXXX";
    // mkdtemp writes the real name over the X's in templ, so folder must be copied from it
    // afterwards.
    if (!mkdtemp(templ.data())) return result;
    const std::string folder = templ;
    const std::string file = folder + "/Quavel.tar.xz";
    UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    auto fail = [&](Outcome o) {
        BundleDownload failed;
        failed.outcome = o;
        removeTree(folder);
        return failed;
    };
    if (fd.get() < 0) return fail(Outcome::Failed);

    Crypto::Sha256 hash;
    uint64_t received = 0;
    bool writeFailed = false;
    Http::Request request;
    request.url = url;
    request.headers = {{"User-Agent", userAgent}, {"Cache-Control", "no-cache"}};
    request.timeout = 0;
    request.stallTimeout = 60;
    request.maxBody = size_t(size);  // never more than the signed size
    request.cancel = cancel;
    int lastPercent = -1;
    Http::Response response = http.receive(request, [&](std::string_view piece) {
        received += piece.size();
        // Counted before writing, so a piece that passes the expected size is neither hashed nor
        // stored.
        if (received > uint64_t(size)) return false;
        hash.update(piece);
        for (size_t done = 0; done < piece.size();) {
            ssize_t n = ::write(fd.get(), piece.data() + done, piece.size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                writeFailed = true;
                return false;
            }
            done += size_t(n);
        }
        // Whole percent, to report each step once: 15 of 1000 bytes gives 1, and 19 still gives 1.
        // The size must be positive, which parseUpdateFeed ensures.
        int percent = int(received * 100 / uint64_t(size));
        if (percent != lastPercent && progress) {
            lastPercent = percent;
            progress(double(received) / double(size));
        }
        return true;
    });
    if (!response.ok() || response.status != 200 || writeFailed || received != uint64_t(size))
        return fail(Outcome::Failed);
    if (Crypto::hex(hash.finish()) != sha256Hex) return fail(Outcome::WrongHash);
    // The rewind lets the extractor read through this same descriptor, without opening the file
    // again by name.
    if (::fsync(fd.get()) != 0 || ::lseek(fd.get(), 0, SEEK_SET) != 0) return fail(Outcome::Failed);
    result.outcome = Outcome::Ok;
    result.folder = folder;
    result.file = file;
    result.fd = std::move(fd);
    return result;
}

}  // namespace quavel
