#pragma once
// A toggle bound to one Boolean setting: it shows the stored value (the
// default when the key is absent or not a Boolean), writes every change at
// once, and follows changes made elsewhere. Main thread.

#include <QCheckBox>

#include "Platform/SettingKey.h"

namespace quavel {

class BoundToggle : public QCheckBox {
    Q_OBJECT
public:
    BoundToggle(Settings& settings, SettingKey<bool> key, const QString& label, QWidget* parent = nullptr);

    bool stored() const;

signals:
    // The user changed the value (after it was stored); not sent for outside changes.
    void edited(bool on);

private:
    void follow();

    Settings& settings_;
    SettingKey<bool> key_;
};

}  // namespace quavel
