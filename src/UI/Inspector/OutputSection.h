#pragma once
// A group of outputs that opens and closes from its header: a turning
// chevron, the title in copper capitals, the count in a capsule, and while
// closed the name of the group's output in use. Whether it is open lives in
// the settings under the group's key, so it survives restarts. Main thread.

#include <QWidget>

#include <optional>
#include <string>

#include "Platform/SettingKey.h"

class QAbstractButton;
class QHBoxLayout;
class QVBoxLayout;

namespace quavel {

class Settings;

class OutputSection : public QWidget {
    Q_OBJECT
public:
    OutputSection(const QString& title, SettingKey<bool> openKey, Settings& settings, QWidget* parent = nullptr);

    void setCount(int count);
    void setActiveName(std::optional<std::string> name);
    // The widget at the right end of the header (outside its button); owned by the section.
    void setAccessory(QWidget* accessory);
    QVBoxLayout* content() const { return contentLayout_; }
    QWidget* contentWidget() const { return contentBox_; }

    bool isOpen() const;
    // Flips the stored flag (the header's click).
    void toggle();
    QAbstractButton* header() const { return header_; }
    int count() const { return count_; }
    // What the header shows beside the count while closed; empty otherwise.
    QString shownActiveName() const;

private:
    void follow();

    QString title_;
    SettingKey<bool> openKey_;
    Settings& settings_;
    int count_ = 0;
    std::optional<std::string> activeName_;
    QAbstractButton* header_ = nullptr;
    QHBoxLayout* headerRow_ = nullptr;
    QWidget* accessory_ = nullptr;
    QWidget* contentBox_ = nullptr;
    QVBoxLayout* contentLayout_ = nullptr;
};

}  // namespace quavel
