/*
 * Maps each smart list to a title in the session's language and to an icon name, through two
 * switches that must both gain a case when a list is added.
 */
#include "Records/SmartList.h"

#include "Records/Loc.h"

namespace quavel {

std::string smartListTitle(SmartList list) {
    // Without a default label, a compiler that checks enumerators can report a list that has no
    // title.
    switch (list) {
        case SmartList::favorites: return Loc::translate("Favoritas");
        case SmartList::played: return Loc::translate("Recientes");
        case SmartList::mostPlayed: return Loc::translate("Más escuchadas");
        case SmartList::eighties: return Loc::translate("Años 80");
        case SmartList::hiRes: return Loc::translate("Alta resolución");
        case SmartList::dsd: return "DSD";
        case SmartList::cdQuality: return Loc::translate("Calidad CD");
        case SmartList::lossy: return Loc::translate("Con pérdida");
        case SmartList::recent: return Loc::translate("Añadidas (30 días)");
        case SmartList::noReplayGain: return Loc::translate("Sin ReplayGain");
    }
    // Reached only by a value that is none of the enumerators, such as a cast integer; the title
    // is then empty.
    return {};
}

// Returns views of string literals, so the result can be kept without copying, unlike the title,
// which is built anew on each call.
std::string_view smartListSymbol(SmartList list) {
    switch (list) {
        case SmartList::favorites: return "heart";
        case SmartList::played: return "clock.arrow.circlepath";
        case SmartList::mostPlayed: return "chart.bar";
        case SmartList::eighties: return "star";
        case SmartList::hiRes: return "sparkles";
        case SmartList::dsd: return "waveform";
        case SmartList::cdQuality: return "opticaldisc";
        case SmartList::lossy: return "arrow.down.right.and.arrow.up.left";
        case SmartList::recent: return "clock";
        case SmartList::noReplayGain: return "speaker.badge.exclamationmark";
    }
    return {};
}

}  // namespace quavel
