#pragma once
// Engine tests compare error texts in the program's own language, Spanish.

#include "Records/Loc.h"

namespace quavel::test {

inline void useSpanish() {
    Loc::resetForTesting({[] { return std::optional<std::string>("es"); },
                          [] { return std::vector<std::string>{"es-ES"}; },
                          [] { return std::optional<std::string>(); }});
}

}  // namespace quavel::test
