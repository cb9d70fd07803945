/*
 * Drives one device connection through Idle, Connecting, Open and Closed, with no way back to
 * Idle. A successful connect passes through ready, which opens the session, and completes after a
 * grace delay; incoming bytes go through the frame reader and decoder to the message handler. The
 * pending completion callback also marks a connect as undecided, so when the connection ends it
 * chooses between the failed and lost handlers.
 */
#include "Network/CastChannel.h"

#include "Platform/MainLoop.h"
#include "Records/Loc.h"

namespace quavel {

CastChannel::CastChannel(NetworkDevice device, std::unique_ptr<CastConnection> connection, Handlers handlers,
                         Timing timing)
    : device_(std::move(device)), connection_(std::move(connection)), handlers_(std::move(handlers)),
      timing_(timing) {}

// Clearing the flag first stops delayed steps from touching the destroyed object and makes close
// drop the pending callback instead of calling it.
CastChannel::~CastChannel() {
    *alive_ = false;
    close();
}

void CastChannel::connect(std::function<void(bool)> done) {
    if (state_ != State::Idle || device_.port <= 0 || device_.port > 65535) {
        if (done) done(false);
        return;
    }
    done_ = std::move(done);
    state_ = State::Connecting;
    CastConnection::Events events;
    events.ready = [this] { ready(); };
    events.failed = [this](std::string reason) { failed(reason); };
    events.received = [this](std::string_view bytes) { received(bytes); };
    events.ended = [this] {
        state_ = State::Closed;
        if (done_) {
            // Up, but gone before the connect was done: the connect fails, with why.
            if (handlers_.failed) handlers_.failed(Loc::translate("conexión cerrada"));
            finishConnect(false);
            return;
        }
        if (handlers_.lost) handlers_.lost();
    };
    connection_->open(device_, std::move(events));
    MainLoop::after(timing_.deadline, [this, alive = alive_] {
        if (!*alive || state_ != State::Connecting) return;
        // A device that never finishes the handshake: say so instead of waiting for ever.
        failed(Loc::translate("no responde"));
    });
}

void CastChannel::ready() {
    if (state_ != State::Connecting) return;
    // send drops everything unless the state is Open, so the state must change before the two
    // messages go out.
    state_ = State::Open;
    send(CastMessage::kConnection, CastMessage::kReceiver, Json{{"type", "CONNECT"}});
    send(CastMessage::kReceiverNS, CastMessage::kReceiver, Json{{"type", "GET_STATUS"}, {"requestId", nextRequestID()}});
    MainLoop::after(timing_.grace, [this, alive = alive_] {
        // If the channel closed during the grace, the callback has already been taken and this
        // does nothing.
        if (*alive) finishConnect(true);
    });
}

void CastChannel::failed(const std::string& reason) {
    if (state_ != State::Connecting) return;
    state_ = State::Closed;
    connection_->close();
    if (handlers_.failed) handlers_.failed(reason);
    finishConnect(false);
}

void CastChannel::finishConnect(bool ok) {
    // Emptying the member before the call lets the callback run at most once, even if it closes
    // the channel itself.
    if (auto done = std::exchange(done_, nullptr)) done(ok);
}

void CastChannel::send(const std::string& ns, const std::string& destination, const Json& payload) {
    if (state_ != State::Open) return;
    if (auto frame = CastMessage::encode(destination, ns, payload)) connection_->write(std::move(*frame));
}

void CastChannel::received(std::string_view bytes) {
    reader_.append(bytes);
    std::string body;
    for (;;) {
        const auto result = reader_.next(body);
        // One read may hold several frames or part of one; the incomplete rest stays in the reader
        // for the next call.
        if (result == CastMessage::FrameReader::Result::NeedMore) return;
        if (result == CastMessage::FrameReader::Result::TooLong) {
            // No device sends frames this long: the stream is not Cast, or hostile.
            close();
            if (handlers_.lost) handlers_.lost();
            return;
        }
        if (auto message = CastMessage::decode(body)) {
            if (handlers_.message) handlers_.message(*message);
            if (state_ != State::Open) return;  // the handler closed the channel
        }
    }
}

void CastChannel::close() {
    if (state_ == State::Closed && !connection_) return;
    state_ = State::Closed;
    if (connection_) connection_->close();
    // A connect still waiting ends without a session.
    if (*alive_) finishConnect(false);
    else done_ = nullptr;
}

}  // namespace quavel
