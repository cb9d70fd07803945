#pragma once

#include <optional>
#include <string>

#include "App/AppLibrary.h"

namespace quavel {

// Until the library exists in this build: nothing is added or scanned.
class UnavailableLibrary final : public AppLibrary {
public:
    void addFolder(const std::string&) override {}
    void rescan(bool) override {}
    std::optional<std::string> remoteName() const override { return std::nullopt; }
};

}  // namespace quavel
