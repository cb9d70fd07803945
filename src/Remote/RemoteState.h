#pragma once
// What the phone remote's server shows to the interface: on/off, the port,
// the pairing code and when it expires, the paired devices, the addresses a
// phone can type, and the state of access from outside the home. One
// object, owned by the server, kept for the life of the program.
//
// Main thread only: the server's thread publishes by posting here. The
// pairing code is the server thread's: this is its last published copy.

#include <QObject>

#include <string>
#include <variant>
#include <vector>

#include "Remote/RemoteDevice.h"

namespace quavel {

// The state of access from outside the home.
struct InternetStatus {
    enum class Kind { off, starting, noRouter, cgnat, unreachable, reachable, error };
    Kind kind = Kind::off;
    std::string detail;  // the address (cgnat), address:port (unreachable, reachable) or message (error)
    bool operator==(const InternetStatus&) const = default;
};

class RemoteState : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kNoCode = "------";

    explicit RemoteState(double now, QObject* parent = nullptr);

    bool enabled() const { return enabled_; }
    int port() const { return port_; }
    const std::string& code() const { return code_; }
    double codeExpires() const { return codeExpires_; }
    // No code could be made (the system gave no random numbers): pairing is shut.
    bool codeFailed() const { return codeFailed_; }
    const std::vector<RemoteDevice>& devices() const { return devices_; }
    const std::optional<std::string>& host() const { return host_; }
    const std::vector<std::string>& ips() const { return ips_; }
    bool internetOn() const { return internetOn_; }
    const InternetStatus& internetStatus() const { return internetStatus_; }
    const std::string& internetID() const { return internetID_; }

    // "http://address:port" for each address, then the host name's (when known); empty while port is 0.
    std::vector<std::string> urls() const;

    void setEnabled(bool on);
    void setPort(int port);
    void setCode(std::string code, double expires, bool failed = false);
    void setDevices(std::vector<RemoteDevice> devices);
    void setAddresses(std::optional<std::string> host, std::vector<std::string> ips);
    void setInternet(bool on, InternetStatus status, std::string id);

signals:
    void changed();

private:
    bool enabled_ = false;
    int port_ = 0;
    std::string code_ = kNoCode;
    double codeExpires_;
    bool codeFailed_ = false;
    std::vector<RemoteDevice> devices_;
    std::optional<std::string> host_;
    std::vector<std::string> ips_;
    bool internetOn_ = false;
    InternetStatus internetStatus_;
    std::string internetID_;
};

}  // namespace quavel
