/*
 * Connects the output controls to the player and lists the pinned Chromecasts. A user's choice
 * goes to a player setter; Player::changed then runs follow, which sets the controls from the
 * player's state. The pin list is a separate loop: "Olvidar" asks pins_ to forget a device, and
 * CastPins::changed runs listPins, which rebuilds the rows. Both functions run once at the end of
 * the constructor, after the widgets they write to have been created.
 */
#include "UI/Settings/OutputPane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "Network/CastPins.h"
#include "Player/Player.h"
#include "Records/FormatText.h"
#include "UI/Settings/SettingsForm.h"
#include "UI/Shell/ShellText.h"

namespace quavel {

// An empty list gives an empty string; a single rate has no separator.
QString OutputPane::ratesText(const std::vector<double>& rates) {
    QStringList texts;
    for (double r : rates) texts << QString::fromStdString(FormatText::kHz(r));
    return texts.join(QStringLiteral(", "));
}

OutputPane::OutputPane(Player& player, CastPins* pins, QWidget* parent)
    : QWidget(parent),
      player_(player),
      device_(new QComboBox),
      facts_(new QWidget),
      rates_(new QLabel),
      channels_(new QLabel),
      exclusive_(new QCheckBox(loc("Modo exclusivo (Hog)"))),
      autoRate_(new QCheckBox(loc("Frecuencia automática"))),
      volumeMode_(new QComboBox),
      volumeWarning_(nullptr),
      pins_(pins ? *pins : CastPins::shared()),
      pinned_(new QWidget),
      pinnedRows_(new QWidget) {
    auto* form = new SettingsForm(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(form);

    device_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Reserves room for about 24 characters, so the box does not collapse when the list is empty
    // or its names are short.
    device_->setMinimumContentsLength(24);
    form->addLabelled(loc("Dispositivo"), device_);
    // Each entry carries the device's uid as its data. The visible text is not a key, since two
    // devices may share name and transport.
    connect(device_, &QComboBox::activated, this,
            [this](int index) { player_.setDeviceUID(device_->itemData(index).toString().toStdString()); });

    auto* facts = new QFormLayout(facts_);
    facts->setContentsMargins(0, 0, 0, 0);
    facts->setLabelAlignment(Qt::AlignLeft);
    facts->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // Device facts are shown as plain text, wrap when there are many rates, and can be selected
    // with the mouse for copying.
    for (QLabel* value : {rates_, channels_}) {
        value->setTextFormat(Qt::PlainText);
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    facts->addRow(loc("Frecuencias"), rates_);
    facts->addRow(loc("Canales"), channels_);
    form->addRow(facts_);

    form->addRow(exclusive_);
    // Unlike activated on the combo boxes, toggled is also emitted when code changes the box,
    // which is why follow blocks signals before setting it.
    connect(exclusive_, &QCheckBox::toggled, this, [this](bool on) { player_.setExclusive(on); });
    form->addNote(loc("Quavel toma el dispositivo en exclusiva mientras reproduce: ninguna otra app ni sonido del "
                      "sistema se mezcla. Se libera al detener o salir."));
    form->addRow(autoRate_);
    connect(autoRate_, &QCheckBox::toggled, this, [this](bool on) { player_.setAutoRate(on); });
    form->addNote(loc("Cambia la frecuencia del dispositivo a la de cada pista para evitar remuestreo. Al salir se "
                      "restaura la original."));

    // The mode travels as the entry's data, so neither the setter nor follow depends on the order
    // of the entries.
    volumeMode_->addItem(loc("Volumen del dispositivo (bit-perfect)"), int(VolumeMode::device));
    volumeMode_->addItem(loc("Volumen digital (Quavel)"), int(VolumeMode::digital));
    volumeMode_->addItem(loc("Fijo al 100 % (controla desde tu amplificador o altavoces)"), int(VolumeMode::fixed));
    form->addLabelled(loc("Volumen"), volumeMode_);
    connect(volumeMode_, &QComboBox::activated, this,
            [this](int index) { player_.setVolumeMode(VolumeMode(volumeMode_->itemData(index).toInt())); });
    volumeWarning_ =
        form->addWarning(loc("Este dispositivo no expone volumen por hardware; se usará volumen digital."));

    auto* pinnedLayout = new QVBoxLayout(pinned_);
    pinnedLayout->setContentsMargins(0, 0, 0, 0);
    pinnedLayout->setSpacing(4);
    pinnedLayout->addWidget(new QLabel(loc("Certificados de Chromecast")));
    pinnedLayout->addWidget(SettingsForm::note(
        loc("Quavel recuerda el certificado de cada Chromecast la primera vez y no acepta otro. Si un aparato "
            "renueva el suyo, olvídalo aquí o confía en el nuevo desde el botón de salida del reproductor completo.")));
    auto* rows = new QVBoxLayout(pinnedRows_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    pinnedLayout->addWidget(pinnedRows_);
    form->addRow(pinned_);
    form->finish();

    connect(&player_, &Player::changed, this, &OutputPane::follow);
    connect(&pins_, &CastPins::changed, this, &OutputPane::listPins);
    follow();
    listPins();
}

// Rebuilds all rows from the current pins. The old rows are deleted at once, so afterwards
// pinnedRows_ holds no button of an earlier list.
void OutputPane::listPins() {
    QLayout* rows = pinnedRows_->layout();
    while (QLayoutItem* item = rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const std::vector<CastPins::Pinned> pinned = pins_.pinned();
    for (const CastPins::Pinned& p : pinned) {
        auto* row = new QWidget(pinnedRows_);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        // A pin saved without a name is shown by its device id, so the row can still be told
        // apart.
        auto* name = new QLabel(QString::fromStdString(p.name.empty() ? p.deviceID : p.name), row);
        name->setTextFormat(Qt::PlainText);  // a name from the network is never markup
        auto* forget = new QPushButton(loc("Olvidar"), row);
        forget->setObjectName(QStringLiteral("forgetCastPin"));
        line->addWidget(name, 1);
        line->addWidget(forget);
        // Queued: the button goes with the list it rebuilds.
        connect(forget, &QPushButton::clicked, this, [this, id = p.deviceID] { pins_.forget(id); }, Qt::QueuedConnection);
        rows->addWidget(row);
        row->show();  // at once, not on the next turn of the event loop
    }
    // With no pins, the heading and its note disappear together with the rows.
    pinned_->setVisible(!pinned.empty());
}

// Finds the buttons by object name below pinnedRows_, at any depth, so a renamed button or a row
// with another parent would drop out. Rebuilding the list makes the returned pointers invalid.
QList<QPushButton*> OutputPane::forgetButtons() const {
    return pinnedRows_->findChildren<QPushButton*>(QStringLiteral("forgetCastPin"));
}

// Copies the player's state into the controls. It may run often, as Player::changed carries no
// hint of what changed, so the device list is compared before it is rebuilt.
void OutputPane::follow() {
    const auto& devices = player_.devices();
    // A flat list with two strings per device, uid then text: two devices give four strings. A
    // renamed device therefore counts as a change even though its uid is the same.
    std::vector<std::string> entries;
    for (const AudioDevice& d : devices) {
        entries.push_back(d.uid);
        entries.push_back(d.name + " · " + d.transport);
    }
    {
        const QSignalBlocker quiet(device_);
        // Rebuilt only when the list changed, so an open list is left alone on other changes.
        if (entries != listed_) {
            device_->clear();
            for (const AudioDevice& d : devices)
                device_->addItem(QString::fromStdString(d.name + " · " + d.transport), QString::fromStdString(d.uid));
            listed_ = std::move(entries);
        }
        // Runs even when the list was kept, because the selected device can change alone. A uid
        // that is not listed gives -1 from findData, which leaves nothing selected.
        device_->setCurrentIndex(device_->findData(QString::fromStdString(player_.deviceUID())));
    }
    const std::optional<AudioDevice> current = player_.currentDevice();
    facts_->setVisible(current.has_value());
    // With no current device the old texts stay, but the block that holds them is hidden.
    if (current) {
        rates_->setText(ratesText(current->sampleRates));
        channels_->setText(QString::number(current->outputChannels));
    }
    {
        // Without the blockers, setChecked on a changed value would emit toggled and call the
        // player's setter again from inside its own change notice.
        const QSignalBlocker a(exclusive_), b(autoRate_), c(volumeMode_);
        exclusive_->setChecked(player_.exclusive());
        autoRate_->setChecked(player_.autoRate());
        volumeMode_->setCurrentIndex(volumeMode_->findData(int(player_.volumeMode())));
    }
    // The warning concerns device volume only; in digital or fixed mode a missing hardware control
    // does not matter.
    volumeWarning_->setVisible(player_.volumeMode() == VolumeMode::device && !player_.hasHardwareVolume());
}

}  // namespace quavel
