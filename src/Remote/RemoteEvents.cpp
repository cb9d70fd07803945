// The live event stream: the player status as server-sent events, written
// when it changes (checked every second and right after a command), with a
// keep-alive comment after 15 quiet seconds.

#include "Platform/Clock.h"
#include "Remote/RemoteCore.h"
#include "Remote/RemoteReply.h"

namespace quavel {
namespace {

constexpr double kTick = 1;
constexpr double kPingAfter = 15;

}  // namespace

void RemoteServer::Core::openEvents(uint64_t id) {
    // A few streams per device and a few dozen in all: a phone that opens
    // more (a page that reconnects, a device that misbehaves) lets its own
    // oldest go, and the oldest of all makes room beyond that.
    const std::string& device = connections.at(id).device->id;
    std::vector<uint64_t> own;
    for (uint64_t s : sse)
        if (connections.at(s).device->id == device) own.push_back(s);
    const size_t keep = std::max<size_t>(options.maxStreamsPerDevice, 1) - 1;
    for (size_t i = 0; i + keep < own.size(); ++i) close(own[i]);
    while (!sse.empty() && sse.size() >= options.maxStreams) close(*sse.begin());

    Connection& c = connections.at(id);
    c.reading = false;
    c.stream = true;
    c.intake = HTTPIntake();
    c.out = std::string(RemoteReply::kEventStreamHead);
    c.sent = 0;
    sse.insert(id);
    flush(id);
    if (!connections.count(id)) return;
    // The new stream gets the status even when it has not changed; the others get it too.
    lastPayload.clear();
    pushNow();
}

void RemoteServer::Core::startTicker() {
    if (tickerGeneration) return;
    tickerGeneration = ++tickers;
    scheduleTick(tickerGeneration);
}

void RemoteServer::Core::scheduleTick(uint64_t generation) {
    loop->after(kTick, [weak = weak(), generation] {
        auto core = weak.lock();
        if (!core || core->tickerGeneration != generation) return;  // stopped, or a newer ticker runs
        core->pushNow();
        core->scheduleTick(generation);
    });
}

void RemoteServer::Core::pushNow() {
    if (sse.empty()) return;
    onMain([](Core& c) {
        const std::optional<Json> status = remoteStatus(c.options);
        if (!status) return;  // no player: nothing, not even a ping
        std::string bytes = RemoteReply::compactJson(*status).value_or("");
        c.onLoop([bytes = std::move(bytes)](Core& c) { c.broadcast(bytes); });
    });
}

void RemoteServer::Core::broadcast(const std::string& data) {
    if (sse.empty()) return;
    const double now = clock.monotonic();
    std::string message;
    if (data == lastPayload) {
        if (now - lastSent <= kPingAfter) return;
        message = ": ping\n\n";
    } else {
        lastPayload = data;
        message = "event: status\ndata: " + data + "\n\n";
    }
    lastSent = now;
    const std::vector<uint64_t> streams(sse.begin(), sse.end());
    for (uint64_t id : streams) {
        Connection& c = connections.at(id);
        // A phone that stopped reading is let go instead of growing its backlog without end.
        if (c.out.size() - c.sent + message.size() > options.maxStreamBacklog) {
            close(id);
            continue;
        }
        c.out += message;
        flush(id);
    }
}

void RemoteServer::Core::closeStreams(const std::function<bool(const Connection&)>& which) {
    const std::vector<uint64_t> streams(sse.begin(), sse.end());
    for (uint64_t id : streams)
        if (which(connections.at(id))) close(id);
}

}  // namespace quavel
