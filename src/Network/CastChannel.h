#pragma once
// The Cast v2 channel of one Cast renderer: the connection to the device,
// the framing of its messages both ways, the request ids, and the opening of
// the session (CONNECT and GET_STATUS to the platform receiver). The
// renderer reads the messages and keeps the heartbeat.
//
// Main thread: every call and every callback.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Network/CastConnection.h"
#include "Network/CastMessage.h"
#include "Records/NetworkDevice.h"
#include "Platform/CallLimits.h"

namespace quavel {

class CastChannel {
public:
    struct Handlers {
        std::function<void(const CastMessage::Message&)> message;
        // Connecting failed, with a short reason (after the deadline too, or
        // when the session broke before the connect was done).
        std::function<void(const std::string& reason)> failed;
        // A session whose connect was done ended, broke or sent a frame beyond the limit.
        std::function<void()> lost;
    };
    struct Timing {
        double deadline = limits::kCastConnectSeconds;  // seconds for the session to come up
        double grace = 0.4;    // after it is up, for the first status to arrive
    };

    CastChannel(NetworkDevice device, std::unique_ptr<CastConnection> connection, Handlers handlers, Timing timing);
    ~CastChannel();

    // Opens the connection and the session; `done(true)` once it is up (plus
    // the grace), `done(false)` when it failed or the deadline passed.
    void connect(std::function<void(bool)> done);
    // Sends one message; nothing when there is no open connection or the
    // payload cannot be written.
    void send(const std::string& ns, const std::string& destination, const Json& payload);
    // The id of the next request: 2 for the first.
    int64_t nextRequestID() { return ++requestID_; }
    bool open() const { return state_ == State::Open; }
    // Closes the connection; no handler runs after this.
    void close();

private:
    enum class State { Idle, Connecting, Open, Closed };
    void ready();
    void failed(const std::string& reason);
    void received(std::string_view bytes);
    void finishConnect(bool ok);

    const NetworkDevice device_;
    std::unique_ptr<CastConnection> connection_;
    Handlers handlers_;
    const Timing timing_;
    State state_ = State::Idle;
    CastMessage::FrameReader reader_;
    int64_t requestID_ = 1;
    std::function<void(bool)> done_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for delayed work after destruction
};

}  // namespace quavel
