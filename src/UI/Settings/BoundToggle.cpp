/*
 * Keeps a checkbox and one stored Boolean in step both ways, with the settings object as the
 * source of truth.
 */
#include "UI/Settings/BoundToggle.h"

#include <QSignalBlocker>

#include "Platform/Settings.h"

namespace quavel {

BoundToggle::BoundToggle(Settings& settings, SettingKey<bool> key, const QString& label, QWidget* parent)
    : QCheckBox(label, parent), settings_(settings), key_(std::move(key)) {
    follow();
    connect(this, &QCheckBox::toggled, this, [this](bool on) {
        key_.write(settings_, on);
        emit edited(on);
    });
    connect(&settings_, &Settings::changed, this, [this](const std::string& key) {
        if (key_.is(key)) follow();
    });
}

bool BoundToggle::stored() const { return key_.read(settings_); }

void BoundToggle::follow() {
    // Without the blocker, setChecked would emit toggled, write the value back and report an
    // outside change as edited.
    const QSignalBlocker quiet(this);
    setChecked(stored());
}

}  // namespace quavel
