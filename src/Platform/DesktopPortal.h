#pragma once
// The desktop's appearance wishes, read from the freedesktop settings portal
// on the session bus (org.freedesktop.portal.Settings): the colour scheme and
// whether animations are wanted. Without a session bus or a portal every
// answer is "unknown". Main thread.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include <optional>

namespace quavel {

class DesktopPortal : public QObject {
    Q_OBJECT
public:
    enum class ColorScheme { noPreference, dark, light };

    // On the session bus.
    static DesktopPortal& shared();
    explicit DesktopPortal(QDBusConnection bus, QObject* parent = nullptr);

    // org.freedesktop.appearance color-scheme: 0 none, 1 dark, 2 light; nullopt without a portal.
    std::optional<ColorScheme> colorScheme();
    // org.gnome.desktop.interface enable-animations inverted; nullopt when unknown.
    std::optional<bool> reduceMotion();

    // Maps the portal's number (anything else than 1 or 2 means no preference).
    static ColorScheme schemeFromValue(unsigned value);

signals:
    void colorSchemeChanged();

private slots:
    void onSettingChanged(const QDBusMessage& message);

private:
    std::optional<QVariant> read(const char* group, const char* key);

    QDBusConnection bus_;
    bool watching_ = false;
};

}  // namespace quavel
