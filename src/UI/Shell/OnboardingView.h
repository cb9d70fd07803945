#pragma once
// The first-run screen: asks for the folder where the user keeps the music
// and adds every chosen folder to the library, in the dialog's order. Shows
// the chosen output under the button when the player knows it. Main thread.

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

namespace quavel {

class Player;
class ShellLibrary;

class OnboardingView : public QWidget {
    Q_OBJECT
public:
    // Asks for folders in a modal dialog with the given prompt and message:
    // the chosen ones in the dialog's order, none when cancelled.
    using ChooseFolders = std::function<std::optional<std::vector<std::string>>(QWidget* parent, const QString& prompt,
                                                                               const QString& message)>;

    // player may be null (no output is shown then).
    OnboardingView(ShellLibrary& library, Player* player, ChooseFolders choose, QWidget* parent = nullptr);

    // Presses the folder button.
    void chooseFolder();
    // The output line, "" while hidden.
    QString outputText() const;

private:
    void followPlayer();

    ShellLibrary& library_;
    Player* player_;
    ChooseFolders choose_;
    QPushButton* button_;
    QWidget* outputBox_ = nullptr;
    QLabel* output_;
};

}  // namespace quavel
