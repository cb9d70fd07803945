/*
 * Fills the translated version pattern with its two values in order, the build number turned to
 * text.
 */
#include "Records/VersionText.h"

#include "Records/Loc.h"
#include "Version.h"

namespace quavel::VersionText {

std::string text(const std::string& version, int64_t build) {
    return Loc::translate("%@ (compilación %@)", {version, std::to_string(build)});
}

std::string current() { return text(kVersion, kBuild); }

}  // namespace quavel::VersionText
