/*
 * Holds the main thread's copy of what the server publishes; each setter stores its values and
 * then emits changed(), so that views read them again.
 */
#include "Remote/RemoteState.h"

namespace quavel {

// The expiry starts at the present moment, so the placeholder code never counts as valid for a
// time to come.
RemoteState::RemoteState(double now, QObject* parent) : QObject(parent), codeExpires_(now) {}

std::vector<std::string> RemoteState::urls() const {
    std::vector<std::string> out;
    // Port 0 means no listener, so there is nothing to open.
    if (port_ <= 0) return out;
    const std::string port = ":" + std::to_string(port_);
    // The addresses first: a phone opens them without resolving ".local" names.
    for (const std::string& ip : ips_) out.push_back("http://" + ip + port);
    if (host_) out.push_back("http://" + *host_ + port);
    return out;
}

void RemoteState::setEnabled(bool on) {
    enabled_ = on;
    emit changed();
}

void RemoteState::setPort(int port) {
    port_ = port;
    emit changed();
}

void RemoteState::setCode(std::string code, double expires, bool failed) {
    code_ = std::move(code);
    codeExpires_ = expires;
    codeFailed_ = failed;
    emit changed();
}

void RemoteState::setDevices(std::vector<RemoteDevice> devices) {
    devices_ = std::move(devices);
    emit changed();
}

void RemoteState::setAddresses(std::optional<std::string> host, std::vector<std::string> ips) {
    host_ = std::move(host);
    ips_ = std::move(ips);
    emit changed();
}

// One signal after all three values, so no listener sees a new switch beside an old status.
void RemoteState::setInternet(bool on, InternetStatus status, std::string id) {
    internetStatus_ = std::move(status);
    internetOn_ = on;
    internetID_ = std::move(id);
    emit changed();
}

}  // namespace quavel
