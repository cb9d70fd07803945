#pragma once
// A strip at the top of the main window's section page while library folders
// are offline: which folder (or how many), what it means, and a Reconnect
// button that is disabled, beside a spinner, while the library scans.
// It takes no space while every folder is available. Main thread.

#include <QWidget>

class QLabel;
class QPushButton;
class QProgressBar;

namespace quavel {

class ShellLibrary;

class FoldersBanner : public QWidget {
    Q_OBJECT
public:
    explicit FoldersBanner(ShellLibrary& library, QWidget* parent = nullptr);

    QString title() const;
    bool spinning() const;
    bool reconnectEnabled() const;
    // Presses Reconnect.
    void reconnect();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    ShellLibrary& library_;
    QLabel* title_;
    QProgressBar* spinner_;
    QPushButton* reconnect_;
};

}  // namespace quavel
