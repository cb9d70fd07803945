#pragma once
// Fixes Loc's language for one test scope (Loc otherwise computes it once per
// process). The English table is the program's own unless a JSON text is given.
// Header-only: usable by test programs that link quavel_records.

#include <optional>
#include <string>

#include "Records/Loc.h"

namespace quavel::test {

class ScopedLanguage {
public:
    explicit ScopedLanguage(const std::string& language, std::optional<std::string> englishTable = std::nullopt) {
        Loc::Sources sources = Loc::defaultSources();
        sources.appLanguage = [language] { return std::optional<std::string>(language); };
        if (englishTable) sources.englishTable = [englishTable] { return englishTable; };
        Loc::resetForTesting(std::move(sources));
    }
    ~ScopedLanguage() { Loc::resetForTesting(Loc::defaultSources()); }
    ScopedLanguage(const ScopedLanguage&) = delete;
    ScopedLanguage& operator=(const ScopedLanguage&) = delete;
};

}  // namespace quavel::test
