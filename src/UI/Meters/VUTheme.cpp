/*
 * Maps a VU theme to its translated display name; blue uses the final return, as would a value
 * outside the enum.
 */
#include "UI/Meters/VUTheme.h"

#include "Records/Loc.h"

namespace quavel {

std::string label(VUTheme theme) {
    switch (theme) {
        case VUTheme::green: return Loc::translate("Verde clásico");
        case VUTheme::amber: return Loc::translate("Ámbar");
        case VUTheme::ivory: return Loc::translate("Marfil");
        case VUTheme::blue: break;
    }
    return Loc::translate("Azul nocturno");
}

}  // namespace quavel
