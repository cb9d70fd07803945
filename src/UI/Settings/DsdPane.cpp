/*
 * Shows the player's DSD settings and passes the user's choices back to it. Clicks go straight to
 * the player's setters; the controls are then set from follow, which runs once at construction and
 * again at each Player::changed. The pane keeps no copy of the values, so what it shows comes from
 * the player.
 */
#include "UI/Settings/DsdPane.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "Player/Player.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"
#include "UI/Kit/ThemeNotifier.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Shell/ShellText.h"

namespace quavel {

DsdPane::DsdPane(Player& player, QWidget* parent)
    : QWidget(parent), player_(player), mode_(new QButtonGroup(this)), dopWarning_(new QWidget), gain_(new QComboBox) {
    auto* form = new SettingsForm(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(form);

    auto* modes = new QWidget;
    auto* column = new QVBoxLayout(modes);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    const std::pair<DSDOutputMode, QString> choices[] = {
        {DSDOutputMode::pcm88, loc("PCM 88,2 kHz")},
        {DSDOutputMode::pcm176, loc("PCM 176,4 kHz")},
        {DSDOutputMode::dop, loc("DoP (DSD nativo por USB)")},
    };
    for (const auto& [mode, label] : choices) {
        auto* choice = new QRadioButton(label);
        // The enum value doubles as the button's id, so a click converts straight back to a mode
        // and follow can find the button from the mode.
        mode_->addButton(choice, int(mode));
        column->addWidget(choice);
    }
    form->addLabelled(loc("Salida DSD"), modes);
    connect(mode_, &QButtonGroup::idClicked, this, [this](int id) { player_.setDsdMode(DSDOutputMode(id)); });
    form->addNote(loc("PCM: decodificación DSD nativa en Quavel (FIR de fase lineal, ~90 dB de rechazo) y la señal "
                      "pasa por el DSP. DoP: el flujo DSD viaja intacto dentro de palabras PCM de 24 bits; solo sirve "
                      "si el DAC reconoce DoP y exige volumen al 100 % sin DSP. Si el dispositivo no admite la "
                      "frecuencia DoP necesaria, Quavel pasa a PCM 176,4 kHz."));

    auto* warningRow = new QHBoxLayout(dopWarning_);
    warningRow->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel;
    // The pixmap has its colour and pixel ratio baked in, so it must be painted again when the
    // appearance changes. The icon is the context of that connection, which therefore ends when
    // the label is destroyed.
    const auto paintIcon = [icon] {
        icon->setPixmap(Symbols::pixmap("exclamationmark.triangle.fill", 16, Theme::warn(), icon->devicePixelRatioF()));
    };
    paintIcon();
    connect(&ThemeNotifier::shared(), &ThemeNotifier::appearanceChanged, icon, paintIcon);
    warningRow->addWidget(icon, 0, Qt::AlignTop);
    warningRow->addWidget(
        SettingsForm::warning(loc("Este dispositivo no anuncia DSD por USB: con DoP oirías ruido. Usa PCM.")), 1);
    form->addRow(dopWarning_);

    // "0 dB" and "+3 dB" read the same in every language.
    gain_->addItem(QStringLiteral("0 dB"), 0.0);
    gain_->addItem(QStringLiteral("+3 dB"), 3.0);
    gain_->addItem(loc("+6 dB (nivel SACD 0 dB = 0 dBFS)"), 6.0);
    form->addLabelled(loc("Ganancia DSD → PCM"), gain_);
    // QComboBox emits activated only for a choice by the user, so setting the index in follow does
    // not reach the player.
    connect(gain_, &QComboBox::activated, this,
            [this](int index) { player_.setDsdGainDB(gain_->itemData(index).toDouble()); });
    form->finish();

    connect(&player_, &Player::changed, this, &DsdPane::follow);
    follow();
}

void DsdPane::follow() {
    // A mode without a button gives null here, and the earlier selection then stays.
    if (QAbstractButton* b = mode_->button(int(player_.dsdMode()))) {
        const QSignalBlocker quiet(mode_);
        b->setChecked(true);
    }
    const auto current = player_.currentDevice();
    // The device is tested first: with none current, the warning is hidden and the empty optional
    // is not dereferenced.
    dopWarning_->setVisible(current && current->isKEF() && player_.dsdMode() == DSDOutputMode::dop);
    const QSignalBlocker quiet(gain_);
    // A stored gain other than the three choices shows none selected.
    gain_->setCurrentIndex(gain_->findData(player_.dsdGainDB()));
}

}  // namespace quavel
