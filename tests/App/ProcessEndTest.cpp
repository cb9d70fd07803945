#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "App/ProcessEnd.h"
#include "Platform/AtomicFile.h"
#include "Platform/Json.h"
#include "Platform/Settings.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

std::optional<Json> onDisk(const std::string& path, const std::string& key) {
    const auto bytes = AtomicFile::read(path);
    if (!bytes) return std::nullopt;
    const auto json = parseJson(*bytes);
    if (!json || !json->contains(key)) return std::nullopt;
    return (*json)[key];
}

// A setting changed by a call's last answer during the drain is on disk when
// the instance lock goes, and one changed after it (an exit handler's) never
// reaches the file, which a later launch may own by then.
TEST(ProcessEnd, WhatTheDrainChangesIsWrittenBeforeTheLockGoesAndNothingAfter) {
    const std::string path = test::makeTempDir("process-end") + "/settings.json";
    Settings settings(path);
    settings.set("before", 1);
    std::optional<Json> drainedAtRelease;
    std::optional<Json> beforeAtRelease;
    endProcess([&] { settings.set("drained", 2); }, settings, [&] {
        drainedAtRelease = onDisk(path, "drained");
        beforeAtRelease = onDisk(path, "before");
        settings.set("afterTheLock", 3);
    });
    EXPECT_EQ(beforeAtRelease, Json(1));
    EXPECT_EQ(drainedAtRelease, Json(2)) << "the drain's change was not written before the lock went";
    settings.set("inAnExitHandler", 4);
    settings.flush();
    EXPECT_EQ(onDisk(path, "afterTheLock"), std::nullopt);
    EXPECT_EQ(onDisk(path, "inAnExitHandler"), std::nullopt);
    // The process's own reads still see them.
    EXPECT_EQ(settings.integer("inAnExitHandler"), 4);
}

}  // namespace
}  // namespace quavel
