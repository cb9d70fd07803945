#pragma once
// The DSP rack's colours and symbols. The rack lives in the inspector, which
// is always drawn dark, so it takes the theme's dark column whatever the
// application's appearance. Main thread.

#include <QColor>
#include <QString>

#include <string>
#include <string_view>
#include <vector>

#include "Records/DSPSettings.h"

namespace quavel::RackLook {

QColor bg();
QColor panelHi();
QColor line();
QColor text();
QColor muted();
QColor accent();
// The import error's colour.
QColor orange();

// The symbol of each module kind, for its card and the add-module menu.
std::string_view kindSymbol(DSPKind kind);

// `format` applied to one value, as FormatText::numbers writes it.
QString number(const char* format, double value);

// The translated text of a key, with its %@ arguments.
QString loc(const char* key, const std::vector<std::string>& args = {});

}  // namespace quavel::RackLook
