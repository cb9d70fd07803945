#include "Platform/HTTPIntake.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace quavel {
namespace {

constexpr std::string_view kHeaderEnd = "\r\n\r\n";

}  // namespace

HTTPIntake::State HTTPIntake::feed(std::string_view bytes) {
    if (state_ == State::Head) {
        // Look for the header end only among the new bytes and the three
        // before them, where a split end may have begun.
        const size_t from = scanned_ >= 3 ? scanned_ - 3 : 0;
        buffer_.append(bytes);
        const auto end = buffer_.find(kHeaderEnd, from);
        if (end == std::string::npos) {
            scanned_ = buffer_.size();
            // The header block may still end within the next three bytes.
            if (buffer_.size() > limits_.maxHead && buffer_.size() - limits_.maxHead > 3) {
                state_ = State::TooLarge;
                buffer_ = std::string();
            }
            return state_;
        }
        if (end > limits_.maxHead) {
            state_ = State::TooLarge;
            buffer_ = std::string();
            return state_;
        }
        std::string rest = buffer_.substr(end + kHeaderEnd.size());
        buffer_.resize(end);
        state_ = readHead();
        buffer_ = std::string();
        if (state_ != State::Body) return state_;
        return feed(rest);  // the body bytes that came with the head
    }
    if (state_ == State::Body) {
        const size_t take = std::min<uint64_t>(bytes.size(), bodyMissing());
        request_.body.append(bytes.substr(0, take));
        if (bodyMissing() == 0) state_ = State::Complete;
    }
    return state_;
}

HTTPIntake::State HTTPIntake::readHead() {
    auto head = HTTPRequest::parseHead(buffer_);
    if (!head) return State::Invalid;
    request_ = std::move(*head);
    headRead_ = true;
    // A length that cannot be read must not pass for no body at all.
    const std::optional<uint64_t> length = request_.contentLength();
    if (!length) return State::Invalid;
    bodyLength_ = *length;
    const uint64_t headBytes = buffer_.size() + kHeaderEnd.size();
    if (headBytes > limits_.maxRequest || bodyLength_ > limits_.maxRequest - headBytes) return State::TooLarge;
    return bodyLength_ == 0 ? State::Complete : State::Body;
}

size_t HTTPIntake::bodyMissing() const {
    if (state_ != State::Body) return 0;
    return size_t(bodyLength_ - request_.body.size());
}

HTTPRequest HTTPIntake::take() {
    HTTPRequest out = std::move(request_);
    request_ = HTTPRequest();
    state_ = State::Invalid;
    return out;
}

int HTTPIntake::refusal() const {
    if (state_ == State::Invalid) return 400;
    if (state_ == State::TooLarge) return headRead_ ? 413 : 431;
    return 0;
}

const char* HTTPIntake::refusalText(int status) {
    switch (status) {
        case 413: return "La petición es demasiado grande";
        case 431: return "Las cabeceras de la petición son demasiado grandes";
        default: return "Petición HTTP no válida";
    }
}

HTTPIntake::Step HTTPIntake::receive(int fd) {
    char chunk[65536];
    const size_t want = hasHead() ? std::min(sizeof chunk, bodyMissing()) : sizeof chunk;
    const ssize_t n = ::recv(fd, chunk, want, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return {Received::Again};
    if (n <= 0) return {Received::Closed};  // the peer stopped sending, or failed, before a whole request
    const bool hadHead = hasHead();
    const State state = feed(std::string_view(chunk, size_t(n)));
    if (state == State::Invalid || state == State::TooLarge) return {Received::Refused};
    return {state == State::Complete ? Received::Complete : Received::Partial, !hadHead && hasHead()};
}

}  // namespace quavel
