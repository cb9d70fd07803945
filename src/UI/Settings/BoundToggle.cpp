#include "UI/Settings/BoundToggle.h"

#include <QSignalBlocker>

#include "Platform/Settings.h"

namespace quavel {

BoundToggle::BoundToggle(Settings& settings, std::string key, bool fallback, const QString& label, QWidget* parent)
    : QCheckBox(label, parent), settings_(settings), key_(std::move(key)), fallback_(fallback) {
    follow();
    connect(this, &QCheckBox::toggled, this, [this](bool on) {
        settings_.set(key_, Json(on));
        emit edited(on);
    });
    connect(&settings_, &Settings::changed, this, [this](const std::string& key) {
        if (key == key_) follow();
    });
}

bool BoundToggle::stored() const { return settings_.boolean(key_).value_or(fallback_); }

void BoundToggle::follow() {
    const QSignalBlocker quiet(this);
    setChecked(stored());
}

}  // namespace quavel
