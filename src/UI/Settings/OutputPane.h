#pragma once
// The "Salida" pane: the output device, its rates and channels, exclusive
// use, automatic rate, and the volume mode with its warning. Every control
// goes through the player's setters, which store the setting and reconfigure
// playback; the pane follows the player's published state. Below them, the
// Chromecasts whose certificate is pinned, each with "Olvidar". Main thread.

#include <QWidget>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace quavel {

class CastPins;
class Player;
class SettingsForm;

class OutputPane : public QWidget {
    Q_OBJECT
public:
    // `pins`: the Chromecasts' certificate pins; CastPins::shared() when null.
    explicit OutputPane(Player& player, CastPins* pins = nullptr, QWidget* parent = nullptr);

    // The rates as the pane lists them: kHz texts joined by ", ".
    static QString ratesText(const std::vector<double>& rates);

    QComboBox* device() const { return device_; }
    QLabel* rates() const { return rates_; }
    QLabel* channels() const { return channels_; }
    QCheckBox* exclusive() const { return exclusive_; }
    QCheckBox* autoRate() const { return autoRate_; }
    QComboBox* volumeMode() const { return volumeMode_; }
    QLabel* volumeWarning() const { return volumeWarning_; }
    // The "Olvidar" button of each pinned Chromecast, in the listed order.
    QList<QPushButton*> forgetButtons() const;

private:
    void follow();
    void listPins();

    Player& player_;
    QComboBox* device_;
    QWidget* facts_;
    QLabel* rates_;
    QLabel* channels_;
    QCheckBox* exclusive_;
    QCheckBox* autoRate_;
    QComboBox* volumeMode_;
    QLabel* volumeWarning_;
    CastPins& pins_;
    QWidget* pinned_;         // the heading, its note and one row per pinned device
    QWidget* pinnedRows_;
    std::vector<std::string> listed_;  // the entries' uid and text, to rebuild the list only when it changes
};

}  // namespace quavel
