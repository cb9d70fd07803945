// The tag history sheet offscreen over a real library and history folder:
// the album's snapshots listed newest first, one open at a time (30 file
// lines at most), restore and clear after a confirmation with the files
// re-read by the library, imports counted with their failures shown, and a
// restore that writes only files the library knows.

#include <QPushButton>
#include <QTest>

#include "Library/LibraryFixtures.h"
#include "Library/LibraryHarness.h"
#include "Tags/FLACWriter.h"
#include "Tags/TagHistory.h"
#include "UI/Kit/Theme.h"
#include "UI/Tags/TagHistoryRow.h"
#include "UI/Tags/TagHistorySheet.h"
#include "Tags/ScopedDataHome.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"

namespace quavel {
namespace {

using Strings = std::vector<std::string>;

// Follows one album's history through restore, import and clear, with the sheet's dialogs replaced
// by callbacks into the fixture. The confirm callback stores each question in `asked` and returns
// `answer`, and the file chooser returns `chosen`, so a test sets those before it triggers an
// action. Restores and clears finish later, which is why the test waits for busy() to fall and a
// message to appear. The steps of the long test build on each other: a restore or clear adds a
// snapshot of its own, and later counts and positions include it.
struct TagHistorySheetTest : test::LibraryHarness {
    test::ScopedLanguage spanish{"es"};
    std::string data = test::makeTempDir("data");
    test::ScopedDataHome home{data};
    std::string folder;
    std::vector<TagHistorySheet::Question> asked;
    // Read when the question is asked, so changing it affects a sheet that is already open.
    bool answer = true;
    // Left empty, it stands for a file dialog that was cancelled.
    std::vector<std::string> chosen;

    // Each file starts with four comments, the number checked again after the refused clear.
    void SetUp() override {
        LibraryHarness::SetUp();
        folder = music + "/Ana/Mar";
        test::makeFlac(folder + "/01.flac", {"TITLE=Ola", "ARTIST=Ana", "ALBUM=Mar", "TRACKNUMBER=1"});
        test::makeFlac(folder + "/02.flac", {"TITLE=Marea", "ARTIST=Ana", "ALBUM=Mar", "TRACKNUMBER=2"});
        make();
        library->addFolder(music);
        ASSERT_TRUE(idle());
    }
    // The callbacks hold the fixture's `this`, so the view must go before the fixture does. An
    // album has to exist, since front() is taken unchecked.
    std::unique_ptr<TagHistorySheet> sheet() {
        TagHistorySheet::Services s;
        s.library = library.get();
        s.confirm = [this](const TagHistorySheet::Question& q) {
            asked.push_back(q);
            return answer;
        };
        s.chooseFiles = [this] { return chosen; };
        auto view = std::make_unique<TagHistorySheet>(library->albums().front(), std::move(s));
        view->show();
        return view;
    }
    static void shot(QWidget& w, const char* name) {
        // Several rounds, because handling one layout event can post another.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        test::saveScreenshot(w, name);
    }
    // Gives each path the same two comments. The lower-case field name is deliberate: after a
    // restore it must be found in the file just as written here. Paths go into the JSON unescaped,
    // so they must hold no quotes or backslashes.
    std::string snapshotFile(const std::string& name, const std::string& id, const Strings& paths) {
        std::string files;
        for (const auto& p : paths) files += std::string(files.empty() ? "" : ",") + R"({"path":")" + p + R"(","comments":["TITLE=Copia","tracknumber=9"]})";
        const std::string path = dir + "/" + name;
        test::writeFile(path, R"({"version":1,"id":")" + id + R"(","date":"2024-05-01T12:22:33Z","source":"Claude","title":"Copia externa","files":[)" + files + "]}");
        return path;
    }
};

TEST_F(TagHistorySheetTest, RestoreClearAndImport) {
    auto history = sheet();
    EXPECT_TRUE(history->entries().empty());
    shot(*history, "tag-history-empty-dark");

    // Recorded before the title is changed, so the snapshot holds "Ola" and restoring it has
    // something to undo.
    TagHistory::record("Edición", "Edición manual — Mar", {folder + "/01.flac", folder + "/02.flac"});
    FLACWriter::updateTags(folder + "/01.flac", {{"TITLE", "Cambiada"}});
    // The sheet was opened before the snapshot existed and has to be told to read the history
    // again.
    history->reload();
    ASSERT_EQ(history->entries().size(), 1u);
    QTest::mouseClick(&history->row(0)->toggleButton(), Qt::LeftButton);
    // The open entry is known by its id and not by its row, which lets it stay open when newer
    // entries push it down.
    EXPECT_EQ(history->expanded(), history->entries()[0].id);
    EXPECT_EQ(history->row(0)->fileLines(), 2);
    shot(*history, "tag-history-open-dark");

    QTest::mouseClick(&history->row(0)->restoreButton(), Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].confirm, "Restaurar 2 archivo(s)");
    ASSERT_TRUE(settle([&] { return !history->busy() && history->message(); }));
    EXPECT_EQ(*history->message(), "Restaurado: 2 archivo(s).");
    EXPECT_EQ(FLACWriter::readComments(folder + "/01.flac")[0], "TITLE=Ola");
    // The restore first recorded the state it was about to overwrite. That entry is the newest, so
    // the original moves from position 0 to 1.
    ASSERT_EQ(history->entries().size(), 2u);
    EXPECT_EQ(history->entries()[0].source, "Restaurar");
    EXPECT_EQ(history->expanded(), history->entries()[1].id);  // still open after the reload

    // Imports: two snapshots and a file that is not one. The second names a
    // FLAC file the library does not know, which a restore must not write.
    const std::string outside = dir + "/elsewhere/x.flac";
    test::makeFlac(outside, {"TITLE=Fuera"});
    Strings many;
    // One more than the 30 lines a row shows. Entry 5 is then swapped for a real file, which keeps
    // the count at 31; the other 30 paths do not exist on disk.
    for (int i = 0; i < 31; ++i) many.push_back(folder + "/x" + std::to_string(i) + ".flac");
    many[5] = folder + "/01.flac";  // the one file of this album
    test::writeFile(dir + "/bad.json", "{}");
    // The bad file sits between the good ones, so the second import proves that a failure does not
    // end the run.
    chosen = {snapshotFile("many.json", "20240501-122233-001-AAAAAA", many), dir + "/bad.json",
              snapshotFile("outside.json", "20240501-122233-002-BBBBBB", {outside, folder + "/02.flac"})};
    QTest::mouseClick(&history->importButton(), Qt::LeftButton);
    EXPECT_EQ(history->message().value_or(""), "Importadas 2 copia(s).");
    EXPECT_EQ(history->error().value_or(""), "bad.json no es una copia de etiquetas de Quavel.");
    // The two from before plus the two imported.
    ASSERT_EQ(history->entries().size(), 4u);
    history->toggle("20240501-122233-001-AAAAAA");
    size_t many_row = 0;
    while (history->entries()[many_row].id != "20240501-122233-001-AAAAAA") ++many_row;
    EXPECT_EQ(history->row(many_row)->fileLines(), 30);
    shot(*history, "tag-history-imported-dark");

    size_t outsideRow = 0;
    while (history->entries()[outsideRow].id != "20240501-122233-002-BBBBBB") ++outsideRow;
    history->askRestore(history->entries()[outsideRow]);
    // The import may have left a message behind, so it is busy() that makes this wait for the
    // restore.
    ASSERT_TRUE(settle([&] { return !history->busy() && history->message(); }));
    // One of the snapshot's two files: the unknown one is passed over without stopping the other.
    EXPECT_EQ(*history->message(), "Restaurado: 1 archivo(s).");
    EXPECT_EQ(FLACWriter::readComments(outside), Strings{"TITLE=Fuera"});
    // A restore replaces the whole set: the file's four comments become the snapshot's two.
    EXPECT_EQ(FLACWriter::readComments(folder + "/02.flac"), (Strings{"TITLE=Copia", "tracknumber=9"}));

    // Clear: every FLAC of the album, recorded first, re-read by the library.
    answer = false;
    // With the answer set to no, the question is asked and nothing is written.
    history->askClear();
    EXPECT_EQ(FLACWriter::readComments(folder + "/01.flac").size(), 4u);
    answer = true;
    QTest::mouseClick(&history->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(asked.back().destructive);
    ASSERT_TRUE(settle([&] { return !history->busy() && history->message(); }));
    EXPECT_TRUE(FLACWriter::readComments(folder + "/01.flac").empty());
    EXPECT_EQ(history->entries()[0].source, "Borrar etiquetas");
    EXPECT_EQ(history->entries()[0].title, "Mar — Ana");
    EXPECT_FALSE(history->error());
    // The sheet being done does not mean that the library is, so its work is awaited before the
    // title is read.
    ASSERT_TRUE(idle());
    EXPECT_EQ(library->albums().front().tracks().begin()->title, "");

    {
        Theme::setDark(false);
        // A second sheet, built while the theme is light; the block destroys it before dark
        // returns. The last entry is the oldest, as the list runs newest first.
        auto light = sheet();
        light->toggle(light->entries().back().id);
        shot(*light, "tag-history-light");
        Theme::setDark(true);
    }

    // Cancelled import: nothing changes.
    chosen.clear();
    const auto before = history->message();
    history->importCopy();
    EXPECT_EQ(history->message(), before);
}

// The match is exact, including case: "MusicBrainz" has its own symbol while "musicbrainz" falls
// back to "tag", as does a source without a symbol of its own. The Spanish words are the source
// values that the restore and clear above store in their snapshots.
TEST(TagHistoryRowLook, SourceSymbols) {
    EXPECT_STREQ(TagHistoryRow::sourceSymbol("MusicBrainz"), "wand.and.stars");
    EXPECT_STREQ(TagHistoryRow::sourceSymbol("Claude"), "sparkles");
    EXPECT_STREQ(TagHistoryRow::sourceSymbol("Restaurar"), "arrow.uturn.backward");
    EXPECT_STREQ(TagHistoryRow::sourceSymbol("Borrar etiquetas"), "eraser");
    EXPECT_STREQ(TagHistoryRow::sourceSymbol("Edición"), "tag");
    EXPECT_STREQ(TagHistoryRow::sourceSymbol("musicbrainz"), "tag");
}

}  // namespace
}  // namespace quavel
