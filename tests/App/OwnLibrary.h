#pragma once
// The real Library on a database of its own in a temporary folder, and the
// music files it scans. Header-only.

#include <ctime>
#include <string>
#include <vector>

#include "Library/Library.h"
#include "Library/LibraryDB.h"
#include "Library/LibraryFixtures.h"
#include "Player/Radio.h"
#include "support/TestEnvironment.h"

namespace quavel::test {

// A FLAC written long enough ago that the scan takes it at once.
inline void makeSettledFlac(const std::string& path, const std::vector<std::string>& tags) {
    makeFlac(path, tags, Radio::kMinimumDuration + 1);
    setModificationTime(path, double(std::time(nullptr)) - 3600);
}

// A library on a database of its own, apart from the one in the support folder.
struct OwnLibrary {
    LibraryDB db{makeTempDir("db") + "/library.sqlite"};
    Library library{services()};
    Library::Services services() {
        Library::Services s;
        s.db = &db;
        return s;
    }
};

}  // namespace quavel::test
