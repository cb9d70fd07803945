/*
 * Picks the locale by comparing the desktop's language with the interface's; icu and qt both go
 * through choose.
 */
#include "Records/SessionLocale.h"

#include "Records/Loc.h"

namespace quavel::SessionLocale {

std::string choose(const std::string& language, const std::string& desktop) {
    const std::string primary = desktop.substr(0, desktop.find_first_of("_-"));
    // "es_MX" is kept for "es", but a bare "es" has no region and becomes "es_ES".
    if (primary == language && desktop.size() > primary.size()) return desktop;
    return language == "es" ? "es_ES" : "en_US";
}

std::string icu() { return choose(Loc::language(), QLocale::system().name().toStdString()); }

QLocale qt() { return QLocale(QString::fromStdString(icu())); }

}  // namespace quavel::SessionLocale
