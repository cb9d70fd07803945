#pragma once
// Access to the phone remote from outside the home. Not in this build yet:
// turning it on shows at once that it could not be activated, with the
// reason, and turning it off shows it off. Nothing is opened on the router
// and nothing is sent anywhere. Main thread.

namespace quavel {

class RemoteState;

class InternetAccess {
public:
    // The app's instance, publishing into the shared server's state.
    static InternetAccess& shared();

    explicit InternetAccess(RemoteState& state) : state_(state) {}

    void setEnabled(bool on);
    // Checks again from outside whether the port answers.
    void recheck();
    // The TLS listener's port (0 while none runs).
    int port() const { return 0; }

private:
    void publish(bool on);

    RemoteState& state_;
};

}  // namespace quavel
