#pragma once
// Announces a change of appearance to widgets that recolour themselves.

#include <QObject>

namespace quavel {

class ThemeNotifier : public QObject {
    Q_OBJECT
public:
    static ThemeNotifier& shared();
signals:
    // The appearance changed between light and dark.
    void appearanceChanged(bool dark);
};

}  // namespace quavel
