/*
 * Exercises the JSON settings store through real files: typed reads, concurrent updates, change
 * signals, undecodable files, read-only use and the shared instance. Several tests follow one
 * path: set values, flush them, then read the file again through a second Settings or as raw text,
 * so that the result comes from disk and not from memory. Flushes that must succeed print
 * lastError() when they fail. Tests that place a file by hand must create its folder first and
 * write the file before building the Settings that loads it.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <filesystem>
#include <thread>
#include <vector>

#include "Platform/AtomicFile.h"
#include "Platform/Paths.h"
#include "Platform/Settings.h"
#include "support/TestEnvironment.h"

using namespace quavel;
namespace fs = std::filesystem;

namespace {

// Only names the file: the Quavel folder is not created here, which lets a test check that the
// store creates it.
std::string freshPath() { return test::makeTempDir("settings") + "/Quavel/settings.json"; }

// Returns the full paths of files whose names start with, for this path, "settings.json.bad-". The
// parent folder must exist, since directory_iterator throws otherwise.
std::vector<std::string> badCopiesBeside(const std::string& path) {
    std::vector<std::string> out;
    const std::string prefix = fs::path(path).filename().string() + ".bad-";
    for (const auto& e : fs::directory_iterator(fs::path(path).parent_path()))
        if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path().string());
    return out;
}

}  // namespace

TEST(Settings, TypedReadsKeepStoredTypesAcrossReload) {
    // One stored value and what each typed read must give for it; an empty optional means that the
    // read refuses the value instead of converting it.
    struct Case {
        const char* key;
        Json stored;
        std::optional<bool> boolean;
        std::optional<std::string> string;
        std::optional<double> number;
        std::optional<int64_t> integer;
    };
    // A whole double such as 3.0 also reads as the integer 3, but 2.5 does not. Both 1e30 and 2^63
    // = 9223372036854775808 exceed the int64_t maximum by one or more, so only number() answers
    // for them.
    const Case cases[] = {
        {"flag", true, true, {}, {}, {}},
        {"flagText", "true", {}, "true", {}, {}},
        {"numberText", "3", {}, "3", {}, {}},
        {"count", 3, {}, {}, 3.0, 3},
        {"negative", -7, {}, {}, -7.0, -7},
        {"whole", 3.0, {}, {}, 3.0, 3},
        {"fraction", 2.5, {}, {}, 2.5, {}},
        {"huge", 1e30, {}, {}, 1e30, {}},
        {"bigUnsigned", uint64_t(1) << 63, {}, {}, 9223372036854775808.0, {}},
        {"list", Json::array({1, 2}), {}, {}, {}, {}},
    };
    const std::string path = freshPath();
    {
        // The inner scope destroys the writing instance before the file is loaded again.
        Settings settings(path);
        for (const auto& c : cases) settings.set(c.key, c.stored);
        ASSERT_TRUE(settings.flush()) << settings.lastError();
    }
    Settings reloaded(path);
    EXPECT_EQ(reloaded.lastError(), "");
    for (const auto& c : cases) {
        EXPECT_EQ(reloaded.boolean(c.key), c.boolean) << c.key;
        EXPECT_EQ(reloaded.string(c.key), c.string) << c.key;
        EXPECT_EQ(reloaded.number(c.key), c.number) << c.key;
        EXPECT_EQ(reloaded.integer(c.key), c.integer) << c.key;
        EXPECT_EQ(reloaded.value(c.key), c.stored) << c.key;
    }
    EXPECT_EQ(reloaded.value("absent"), std::nullopt);
    EXPECT_EQ(reloaded.boolean("absent"), std::nullopt);
}

TEST(Settings, HandWrittenStringTrueIsNotABoolean) {
    const std::string path = freshPath();
    ASSERT_TRUE(Paths::makeDirs(fs::path(path).parent_path()));
    ASSERT_TRUE(AtomicFile::write(path, R"({"autoplay": "true", "exclusive": true, "rate": "44100"})"));
    Settings settings(path);
    EXPECT_EQ(settings.boolean("autoplay"), std::nullopt);
    EXPECT_EQ(settings.boolean("exclusive"), true);
    EXPECT_EQ(settings.integer("rate"), std::nullopt);
}

// Eight threads of 1250 updates each must reach 8 * 1250 = 10000. That holds only if the read, the
// callback and the store of an update form one step; two threads reading the same count would lose
// an increment.
TEST(Settings, TenThousandConcurrentUpdatesLoseNothing) {
    const std::string path = freshPath();
    Settings settings(path);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 1250; ++i) {
                // The first update finds nothing stored and starts the count at 1, so no initial
                // value has to be set.
                settings.update("count", [](const std::optional<Json>& v) { return v ? v->get<int64_t>() + 1 : 1; });
                settings.set("thread" + std::to_string(t), i);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(settings.integer("count"), 10000);
    ASSERT_TRUE(settings.flush()) << settings.lastError();
    Settings reloaded(path);
    EXPECT_EQ(reloaded.integer("count"), 10000);
    // Each thread wrote its own key in rising order, so the last value of i, 1249, must be the one
    // kept.
    for (int t = 0; t < 8; ++t) EXPECT_EQ(reloaded.integer("thread" + std::to_string(t)), 1249);
}

// The four signals come from storing 0.5, replacing it with the string "0.5", removing it, and
// creating "n". The other four calls leave the stored state as it was and must stay silent.
TEST(Settings, OneSignalPerRealChange) {
    Settings settings(freshPath());
    QSignalSpy spy(&settings, &Settings::changed);
    settings.set("volume", 0.5);
    settings.set("volume", 0.5);  // same value: no change
    settings.set("volume", "0.5");  // another type is a change
    settings.remove("volume");
    settings.remove("volume");  // already gone
    settings.set("other", nullptr);  // null removes; nothing was there
    settings.update("n", [](const std::optional<Json>& v) { return v ? *v : Json(1); });
    // Dereferencing v without a check relies on the update above having stored 1. Returning the
    // value unchanged must not signal.
    settings.update("n", [](const std::optional<Json>& v) { return *v; });
    ASSERT_EQ(spy.count(), 4);
    const std::vector<std::string> keys = {"volume", "volume", "volume", "n"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(spy.at(i).at(0).value<std::string>(), keys[size_t(i)]);
}

TEST(Settings, ChangeFromWorkerReachesMainThreadReceiver) {
    Settings settings(freshPath());
    QObject receiver;  // lives on the main thread
    std::string got;
    bool onMain = false;
    // Passing receiver as the context makes Qt queue the call to its thread when the signal is
    // emitted elsewhere. The lambda therefore writes got and onMain on the main thread, and they
    // need no lock.
    QObject::connect(&settings, &Settings::changed, &receiver, [&](const std::string& key) {
        got = key;
        onMain = QThread::currentThread() == receiver.thread();
    });
    std::thread([&] { settings.set("fromWorker", 1); }).join();
    // The join only guarantees that the signal was emitted. The queued call is delivered while
    // qWaitFor runs the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !got.empty(); }, 30000));
    EXPECT_EQ(got, "fromWorker");
    EXPECT_TRUE(onMain);
}

TEST(Settings, UndecodableFileIsMovedAsideBeforeAnyWrite) {
    // Nesting that would overflow the parser's stack on every start is refused too.
    const std::string deep = "{\"a\": " + std::string(130'000, '[') + std::string(130'000, ']') + "}";
    // The array and the bare string are valid JSON, yet they are refused as well because the root
    // must be an object.
    const std::string contents[] = {"{\"a\": tru", "", "[1, 2]", "\"just a string\"", deep};
    for (const std::string& bad : contents) {
        const std::string path = freshPath();
        ASSERT_TRUE(Paths::makeDirs(fs::path(path).parent_path()));
        ASSERT_TRUE(AtomicFile::write(path, bad));
        {
            Settings settings(path);
            // The store starts empty and stays usable after a bad file, and lastError() tells that
            // the file was moved.
            EXPECT_EQ(settings.snapshot(), Json::object()) << bad.substr(0, 20);
            EXPECT_NE(settings.lastError().find("moved to"), std::string::npos) << settings.lastError();
            settings.set("fresh", true);
            ASSERT_TRUE(settings.flush()) << settings.lastError();
        }
        const auto copies = badCopiesBeside(path);
        ASSERT_EQ(copies.size(), 1u) << bad.substr(0, 20);
        // The copy must hold the original bytes unchanged, so that the user's text can still be
        // recovered after the new file is written.
        EXPECT_EQ(AtomicFile::read(copies[0]), bad);
        EXPECT_EQ(Settings(path).boolean("fresh"), true);
    }
}

TEST(Settings, AReadOnlyLookLeavesTheFileAsItIs) {
    const std::string path = freshPath();
    ASSERT_TRUE(Paths::makeDirs(fs::path(path).parent_path()));
    ASSERT_TRUE(AtomicFile::write(path, "{\"appLanguage\": \"es\"}"));
    {
        auto look = Settings::readOnly(path);
        EXPECT_EQ(look->string("appLanguage"), "es");
        // The set is accepted without reaching the disk, and flush() reports false. The file is
        // compared after the scope ends, so a write made on destruction would show too.
        look->set("appLanguage", "en");
        EXPECT_FALSE(look->flush());
    }
    EXPECT_EQ(AtomicFile::read(path), "{\"appLanguage\": \"es\"}");

    // A bad file is neither moved aside nor replaced.
    ASSERT_TRUE(AtomicFile::write(path, "{\"a\": tru"));
    {
        auto look = Settings::readOnly(path);
        EXPECT_EQ(look->snapshot(), Json::object());
        look->set("fresh", true);
        look->flush();
    }
    EXPECT_TRUE(badCopiesBeside(path).empty());
    EXPECT_EQ(AtomicFile::read(path), "{\"a\": tru");
}

TEST(Settings, WritesAreAtomicAndCreateTheFolder) {
    const std::string path = freshPath();  // its Quavel folder does not exist yet
    Settings settings(path);
    EXPECT_FALSE(fs::exists(path));  // nothing written until something changes
    settings.set("a", 1);
    ASSERT_TRUE(settings.flush()) << settings.lastError();
    const auto text = AtomicFile::read(path);
    ASSERT_TRUE(text);
    EXPECT_EQ(Json::parse(*text), Json({{"a", 1}}));
    // Listing the whole folder shows that no temporary file is left beside the finished one.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(fs::path(path).parent_path())) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"settings.json"});
}

TEST(Settings, SharedDefaultsToTheConfigFolderAndCanBeReplaced) {
    EXPECT_EQ(Settings::shared().filePath(), Paths::configDir() + "/settings.json");
    Settings mine(freshPath());
    Settings::setShared(&mine);
    EXPECT_EQ(&Settings::shared(), &mine);
    // The shared instance is the very object passed in, not a copy, so it must be reset before
    // mine is destroyed at the end of the test.
    Settings::setShared(nullptr);
    EXPECT_NE(&Settings::shared(), &mine);
}
