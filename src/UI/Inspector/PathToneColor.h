#pragma once
// The colour of a signal-path tone. The inspector always draws dark, so the
// theme's dark column is used whatever the application's appearance. Main thread.

#include <QColor>

#include "UI/Inspector/SignalPathModel.h"

namespace quavel {

QColor pathToneColor(PathTone tone);

}  // namespace quavel
