/*
 * Checks a store of notes by key, saved as one JSON object of strings. set() changes the notes and
 * emits a signal at once, while the save waits until kSaveDelay has passed since the last edit, by
 * a clock the tests move by hand. saveIfDue() saves once that time has come; flush() and the
 * destructor write what is pending without waiting. A file that is not such an object is moved
 * aside before anything new is written.
 */
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "Stores/NotesStore.h"
#include "Platform/Clock.h"
#include "StoreFiles.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

using test::movedAside;
using test::readBytes;
using test::readJson;
using test::writeBytes;

struct NotesStoreTest : ::testing::Test {
    std::string dir = test::makeTempDir("notes");
    std::string file = dir + "/notes.json";
    ManualClock clock;
};

TEST_F(NotesStoreTest, MissingFileStartsEmptyAndCreatesNothing) {
    NotesStore store(file, clock);
    EXPECT_TRUE(store.notes().empty());
    EXPECT_EQ(store.note("album:x"), "");
    // Nothing was set, so flush() has nothing pending and must not create a file.
    store.flush();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(movedAside(file).empty());
}

TEST_F(NotesStoreTest, LoadsAnObjectOfStrings) {
    writeBytes(file, R"({"album:a\u001fb":"  me gusta\n","artist:ana":"sí"})");
    NotesStore store(file, clock);
    // The literal is split because a b right after \x1f would be read as one more hex digit of the
    // escape.
    EXPECT_EQ(store.note("album:a\x1f" "b"), "  me gusta\n");
    EXPECT_EQ(store.note("artist:ana"), "sí");
    EXPECT_TRUE(movedAside(file).empty());
}

TEST_F(NotesStoreTest, BadFilesAreMovedAsideAndNeverOverwritten) {
    const test::BadFile cases[] = {
        {"invalid JSON", "{not json"},
        {"truncated", R"({"album:a":"uno","artist:b":"do)"},
        {"a number as a value", R"({"album:a":"uno","album:b":3})"},
        {"an array", R"([["album:a","uno"]])"},
        {"empty", ""},
        {"invalid UTF-8", "{\"album:a\":\"\xff\xfe\"}"},
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.name);
        const std::string sub = test::makeTempDir("bad");
        const std::string path = sub + "/notes.json";
        writeBytes(path, bad.bytes);
        {
            NotesStore store(path, clock);
            // A file loads whole or not at all: several cases hold a readable album:a, and it is
            // not kept either.
            EXPECT_TRUE(store.notes().empty());
            const auto aside = movedAside(path);
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_EQ(readBytes(aside[0]), bad.bytes);
            store.set("album:new", "nota");
            store.flush();
        }
        EXPECT_EQ(readJson(path), (nlohmann::json{{"album:new", "nota"}}));
        EXPECT_EQ(readBytes(movedAside(path).at(0)), bad.bytes);
    }
}

TEST_F(NotesStoreTest, BlankNotesRemoveTheKeyOtherNotesAreKeptAsTyped) {
    NotesStore store(file, clock);
    store.set("album:a", "  \n\t ");
    EXPECT_EQ(store.notes().count("album:a"), 0u);
    store.set("album:a", "palabra");
    EXPECT_EQ(store.note("album:a"), "palabra");
    store.set("album:a", " \u00a0\u2028 ");  // no-break space and line separator are blank too
    EXPECT_EQ(store.notes().count("album:a"), 0u);
    // Blank space decides only whether a note is kept; the text itself is not trimmed.
    store.set("album:a", "\n  dos líneas\n  ");
    EXPECT_EQ(store.note("album:a"), "\n  dos líneas\n  ");
    store.set("album:b", "");
    // A blank note for a key that is not there adds no entry, so only album:a is left.
    EXPECT_EQ(store.notes().size(), 1u);
}

TEST_F(NotesStoreTest, EveryCallPublishesEvenWithoutAChange) {
    NotesStore store(file, clock);
    QSignalSpy spy(&store, &NotesStore::notesChanged);
    store.set("k", "");
    store.set("k", "x");
    store.set("k", "x");
    EXPECT_EQ(spy.count(), 3);
}

TEST_F(NotesStoreTest, ABurstOfEditsWritesOnceOneSecondAfterTheLast) {
    NotesStore store(file, clock);
    // The edits come 0.09 s apart, and each one starts the delay again, so no save falls due
    // inside the loop.
    for (int i = 1; i <= 10; ++i) {
        store.set("album:a", "nota " + std::to_string(i));
        clock.advance(0.09);
        EXPECT_FALSE(store.saveIfDue());
    }
    // The last edit is already 0.09 s old, so this leaves the store 0.01 s short of the delay; the
    // 0.02 s further down takes it 0.01 s past.
    clock.advance(NotesStore::kSaveDelay - 0.1);
    EXPECT_FALSE(store.saveIfDue());
    EXPECT_EQ(store.writer().writes(), 0u);
    clock.advance(0.02);
    EXPECT_TRUE(store.saveIfDue());
    EXPECT_FALSE(store.saveIfDue());
    store.flush();
    EXPECT_EQ(store.writer().writes(), 1u);
    EXPECT_EQ(readJson(file), (nlohmann::json{{"album:a", "nota 10"}}));
}

TEST_F(NotesStoreTest, FlushAndDestructionWriteWhatIsPending) {
    {
        NotesStore store(file, clock);
        store.set("album:a", "uno");
        store.flush();  // quit: no waiting for the delay
        EXPECT_EQ(readJson(file), (nlohmann::json{{"album:a", "uno"}}));
        // No flush follows this edit: leaving the block destroys the store, and the destructor has
        // to write it.
        store.set("album:b", "dos");
    }
    EXPECT_EQ(readJson(file), (nlohmann::json{{"album:a", "uno"}, {"album:b", "dos"}}));
    NotesStore again(file, clock);
    EXPECT_EQ(again.note("album:b"), "dos");
}

}  // namespace
}  // namespace quavel
