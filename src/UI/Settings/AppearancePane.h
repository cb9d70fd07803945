#pragma once
// The "Apariencia" pane: the interface language (for the next launch, with a
// restart row once it was changed here), the tray icon, and the light, dark
// or automatic appearance. The settings are read by the shell at once
// ("appearance", "menuBarIcon") and by Loc at the next launch ("appLanguage").
// Main thread.

#include <QWidget>

#include <functional>

class QButtonGroup;
class QComboBox;
class QLabel;

namespace quavel {

class BoundToggle;
class Settings;

class AppearancePane : public QWidget {
    Q_OBJECT
public:
    // relaunch starts the program again and quits; false when it could not be started.
    AppearancePane(Settings& settings, std::function<bool()> relaunch, QWidget* parent = nullptr);

    QComboBox* language() const { return language_; }
    QWidget* restartRow() const { return restartRow_; }
    QLabel* restartFailed() const { return restartFailed_; }
    BoundToggle* menuBarIcon() const { return menuBarIcon_; }
    QButtonGroup* appearance() const { return appearance_; }

private:
    void follow();

    Settings& settings_;
    std::function<bool()> relaunch_;
    QComboBox* language_;
    QWidget* restartRow_;
    QLabel* restartFailed_;
    BoundToggle* menuBarIcon_;
    QButtonGroup* appearance_;
};

}  // namespace quavel
