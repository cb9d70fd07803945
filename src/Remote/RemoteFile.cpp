// GET /file: another computer downloads the audio file of one of this
// library's tracks, whole or one byte range. Only a path the library has
// exactly can be read. The file goes out 1 MiB at a time, and the next
// chunk is read only once the last has gone to the socket, so a download
// holds one chunk in memory however slow its peer. A download is exempt
// from the connection deadline.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "API/APIContext.h"
#include "Library/Library.h"
#include "Platform/PathText.h"
#include "Remote/ByteRange.h"
#include "Remote/RemoteCore.h"
#include "Remote/RemoteReply.h"

namespace quavel {
namespace {

bool libraryHas(const std::string& path) {
    Library* library = APIContext::shared().library();
    return library && !path.empty() && library->track(path).has_value();
}

}  // namespace

void RemoteServer::Core::sendFile(uint64_t id, const HTTPRequest& request) {
    // The path as the library lists it to other computers: its text form,
    // which gives back the exact bytes of a name that is not UTF-8.
    const auto query = request.query.find("path");
    std::string path = query == request.query.end() ? "" : PathText::fromText(query->second);
    const auto header = request.headers.find("range");
    std::optional<std::string> range;
    if (header != request.headers.end()) range = header->second;
    onMain([id, path = std::move(path), range = std::move(range)](Core& c) mutable {
        const bool known = c.options.knownPath ? c.options.knownPath(path) : libraryHas(path);
        c.onLoop([id, path = std::move(path), range = std::move(range), known](Core& c) {
            c.streamFile(id, path, known, range);
        });
    });
}

void RemoteServer::Core::streamFile(uint64_t id, const std::string& path, bool known,
                                    const std::optional<std::string>& range) {
    if (!connections.count(id)) return;
    const auto missing = [&] { send(id, RemoteReply::error(404, "Archivo no disponible")); };
    if (!known) return missing();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return missing();
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) {
        ::close(fd);
        return missing();
    }
    const int64_t size = info.st_size;
    const std::optional<ByteRange> r =
        ByteRange::of(range ? std::optional<std::string_view>(*range) : std::nullopt, size);
    if (!r) {
        ::close(fd);
        return send(id, RemoteReply::error(400, "Rango no válido"));
    }
    std::string head = std::string("HTTP/1.1 ") + (r->partial ? "206 Partial Content" : "200 OK") +
                       "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                       std::to_string(r->end - r->start + 1) + "\r\nAccept-Ranges: bytes\r\nCache-Control: no-store\r\n";
    if (r->partial)
        head += "Content-Range: bytes " + std::to_string(r->start) + "-" + std::to_string(r->end) + "/" +
                std::to_string(size) + "\r\n";
    head += "Connection: close\r\n\r\n";
    connections.at(id).file = FileStream{fd, r->start, r->end};
    send(id, std::move(head));
}

// The next chunk of a download once the last one has gone: false when the
// download is over (all sent) or failed (the connection is then closed).
bool RemoteServer::Core::nextChunk(uint64_t id) {
    Connection& c = connections.at(id);
    FileStream& f = *c.file;
    const int64_t count = std::min<int64_t>(f.end - f.next + 1, kFileChunk);
    if (count <= 0) {
        endFile(c);
        return false;
    }
    c.out.resize(size_t(count));
    ssize_t n;
    do n = ::pread(f.fd, c.out.data(), size_t(count), f.next);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
        // The file shrank or failed: the peer gets fewer bytes than announced.
        close(id);
        return false;
    }
    c.out.resize(size_t(n));
    c.sent = 0;
    f.next += n;
    return true;
}

void RemoteServer::Core::endFile(Connection& c) {
    if (!c.file) return;
    ::close(c.file->fd);
    c.file.reset();
}

}  // namespace quavel
