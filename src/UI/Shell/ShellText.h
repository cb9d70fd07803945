#pragma once
// The shell's user-visible texts, translated and ready for a widget.

#include <QString>

#include <string>
#include <vector>

#include "Records/Loc.h"

namespace quavel {

inline QString loc(const char* key, const std::vector<std::string>& args = {}) {
    return QString::fromStdString(Loc::translate(key, args));
}

}  // namespace quavel
