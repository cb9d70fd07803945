#include "App/UsersLanguage.h"

#include <memory>

#include "Platform/Settings.h"
#include "Platform/XdgDirs.h"
#include "Records/Loc.h"
#include "Records/LocKeys.h"

namespace quavel::UsersLanguage {

void fromReadOnlySettings() {
    // The folder is named, not made: a missing one holds no choice.
    std::shared_ptr<Settings> look =
        Settings::readOnly(Xdg::configHome() + "/" + Xdg::kAppFolder + "/settings.json");
    Loc::Sources sources = Loc::defaultSources();
    sources.appLanguage = [look] { return LocKeys::appLanguage.stored(*look); };
    Loc::setSources(std::move(sources));
}

}  // namespace quavel::UsersLanguage
