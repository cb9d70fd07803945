#pragma once
// "Origen de la música", in the settings window's library pane: where the
// music comes from. Unpaired, it explains the feature, lists the other
// computers running Quavel found on the network and pairs with one by the
// six-digit code it shows; paired, it shows that computer's state (online,
// through the internet, offline), the number of tracks, the last error, and
// the buttons to control its player, sync now, and go back to this
// computer's folders. Browsing runs while the section is shown and nothing
// is paired (it starts when the section appears or the pairing ends). Main
// thread.

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "Remote/RemoteLibrary.h"

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace quavel {

class Library;

class LibrarySourceSection : public QWidget {
    Q_OBJECT
public:
    // Opens the other computer's remote at that address.
    using OpenRemote = std::function<void(const RemoteLibrary::Server&, const std::string& base)>;

    LibrarySourceSection(RemoteLibrary& remote, Library* library, OpenRemote openRemote, QWidget* parent = nullptr);

    // For tests: the code field of the open row (null when none), and a button by its text.
    QLineEdit* codeField() const { return code_; }
    QPushButton* button(const QString& text) const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();
    void paired(QVBoxLayout* layout);
    void unpaired(QVBoxLayout* layout);
    void connectCode(const RemoteLibrary::Found& found);

    RemoteLibrary& remote_;
    Library* library_;
    OpenRemote openRemote_;
    QWidget* body_ = nullptr;
    std::optional<std::string> pairing_;  // the found computer whose code field is open
    QString codeText_;
    QLineEdit* code_ = nullptr;
    bool busy_ = false;
};

}  // namespace quavel
