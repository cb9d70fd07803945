#pragma once
// The "Mando del iPhone" window: the switch of the phone remote's server,
// the addresses a phone can open with the QR code of the first, the pairing
// code with its countdown and a button for a new one, the outside-access
// section, and the paired devices with a button to forget each. Everything
// it shows comes from the server's RemoteState and is redrawn when that
// changes; a one-second tick moves the countdown. Main thread.

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "Remote/RemoteDevice.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace quavel {

class QRCodeView;
class RemoteState;

class RemoteView : public QWidget {
    Q_OBJECT
public:
    // What the window's controls do; empty members act on the app's server
    // and its outside access, and read the system clock and this machine's
    // names.
    struct Actions {
        std::function<void(bool)> setEnabled;
        std::function<void()> rotateCode;
        std::function<void(const std::string& id)> forget;
        std::function<void(bool)> setInternet;
        std::function<void()> recheck;
        // Reads the local host name and LAN addresses into the state (off the
        // main thread by default, published when known).
        std::function<void(RemoteState&)> readAddresses;
        std::function<double()> now;
        std::function<int()> tlsPort;
    };

    explicit RemoteView(RemoteState& state, Actions actions = {}, QWidget* parent = nullptr);

    // One tick of the countdown: takes the time again and replaces a code
    // that ran out while the window is open and the remote on.
    void tick();

    QSize sizeHint() const override;

    // For tests.
    QCheckBox* enabledSwitch() const { return enabled_; }
    QCheckBox* internetSwitch() const { return internet_; }
    QPushButton* newCodeButton() const { return newCode_; }
    QPushButton* recheckButton() const { return recheck_; }
    QRCodeView* qrCode() const { return qr_; }
    QLabel* codeLabel() const { return code_; }
    QLabel* countdownLabel() const { return countdown_; }
    QLabel* codeFailedLabel() const { return codeFailed_; }
    QTimer* timer() const { return timer_; }
    // The "Olvidar" buttons, in the devices' order.
    QList<QPushButton*> forgetButtons() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void refreshDevices();
    void refreshInternet();
    void recolour();

    RemoteState& state_;
    Actions actions_;
    double now_ = 0;

    QCheckBox* enabled_;
    QLabel* explanation_;
    QWidget* starting_;
    QLabel* startingText_;
    QWidget* ready_;
    QRCodeView* qr_;
    QWidget* urls_;
    QVBoxLayout* urlsLayout_;
    QLabel* code_;
    QLabel* countdown_;
    QPushButton* newCode_;
    QLabel* codeFailed_;  // why there is no code, while none can be made
    QList<QLabel*> mutedLabels_;
    QWidget* internetSection_;
    QCheckBox* internet_;
    QWidget* statusRow_;
    QLabel* statusIcon_;
    QLabel* statusTitle_;
    QLabel* statusDetail_;
    QPushButton* recheck_;
    QLabel* noDevices_;
    QWidget* devices_;
    QVBoxLayout* devicesLayout_;
    QTimer* timer_;
    std::vector<std::string> shownURLs_;
    std::vector<RemoteDevice> shownDevices_;
    double devicesShownAt_ = 0;
    bool recoloured_ = false;
};

}  // namespace quavel
