#pragma once
// The application over a real library (its database in a file) and a real
// player on fakes, for tests of what only the real models make (the tower).

#include <string>

#include "App/LibraryLink.h"
#include "App/PlayerLink.h"
#include "AppFakes.h"
#include "Library/Library.h"
#include "Library/LibraryDB.h"
#include "Player/PlayerHarness.h"

namespace quavel::test {

struct RealShell {
    explicit RealShell(const std::string& file) : db(file) {}
    LibraryDB db;
    Library library{Library::Services{.db = &db}};
    LibraryLink libraryLink{library};
    PlayerHarness harness;
    Player& player = harness.start();
    PlayerLink playerLink{player};
    ShellFixture shell{&playerLink, true, &libraryLink};
};

}  // namespace quavel::test
