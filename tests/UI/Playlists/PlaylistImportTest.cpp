// Importing and exporting playlists: the session's apply and summary, the
// target guessed from a list's name, two overlapping imports (only the latest
// one fills the review), the review window over the real library with an
// M3U, a CSV and an XLSX made here, the imported playlist played through the
// player, and an export read back by the import. Screenshots of the window.

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <condition_variable>
#include <fstream>
#include <mutex>

#include "UI/Pages/PagesHarness.h"
#include "UI/Playlists/ImportItemCard.h"
#include "UI/Playlists/PlaylistFiles.h"
#include "UI/Playlists/PlaylistImportSession.h"
#include "UI/Playlists/PlaylistImportView.h"
#include "UI/Playlists/PlaylistImportWindow.h"
#include "UI/Playlists/PlaylistImporter.h"
#include "UI/Playlists/PlaylistView.h"
#include "support/ScopedLanguage.h"
#include "support/TabStops.h"
#include "support/Screenshot.h"
#include "support/Tools.h"
#include "support/VisibleTexts.h"

namespace quavel {
namespace {

using Target = PlaylistImportSession::Target;
using PlaylistImport::Row;

// The temporary stream closes at the end of the statement, so the file is complete before an
// import reads it. Binary mode keeps line ends as written.
void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Builds by hand what an import gives the session for one file, so tests can drive the session
// without reading any. The random id keeps two results with the same name apart as items.
PlaylistImport::Result result(const std::string& name, std::vector<Track> matched, std::vector<Row> missing = {}) {
    PlaylistImport::Result r;
    r.id = Uuid::random();
    r.file = "/lists/" + name + ".m3u";
    r.name = name;
    r.matched = std::move(matched);
    r.missing = std::move(missing);
    return r;
}

// The id is derived from the path, so the same path gives the same id within a run. Title, artist
// and album stay empty, since the tests using this compare paths only.
Track track(const std::string& path) {
    Track t;
    t.id = int64_t(std::hash<std::string>()(path) & 0xffffff);
    t.path = path;
    return t;
}

// A reader whose files named "slow…" wait until the test opens their gate.
struct GatedReader {
    // Shared by the test and the importer's reading, which must not run on the test's thread: a
    // slow file blocks there while the test goes on.
    std::mutex mutex;
    std::condition_variable cv;
    std::set<std::string> open;       // guarded by mutex
    std::vector<std::string> started;  // guarded by mutex

    // The function keeps a pointer to this object, so the gate has to outlive the importer that
    // holds it. Declaring the gate first does that.
    PlaylistImporter::Reader reader() {
        return [this](const std::string& path) {
            std::unique_lock lock(mutex);
            // Noted before any waiting, so the test can see that a file has begun while it is
            // still held at its gate.
            started.push_back(path);
            cv.notify_all();
            // The wait lets go of the mutex, which is what allows release() and hasStarted() to
            // lock it meanwhile. The condition looks at the set of opened paths, so a gate opened
            // before its file is read counts too, and a wake-up meant for another path changes
            // nothing.
            if (path.find("slow") != std::string::npos) cv.wait(lock, [&] { return open.count(path) > 0; });
            if (path.find("bad") != std::string::npos)
                throw PlaylistImport::Failure(PlaylistImport::Failure::Kind::unreadable, path);
            // One row with a title alone, enough for the file to become an item of the session.
            return std::vector<Row>{Row{"Título", "", "", "", 0}};
        };
    }
    void release(const std::string& path) {
        std::lock_guard lock(mutex);
        open.insert(path);
        cv.notify_all();
    }
    bool hasStarted(const std::string& path) {
        std::lock_guard lock(mutex);
        return std::find(started.begin(), started.end(), path) != started.end();
    }
};

struct PlaylistImportTest : test::PagesHarness {
    test::ScopedLanguage spanish{"es"};
    PlaylistImportSession session;

    void TearDown() override {
        // The window outlives the call that shows it and works on this fixture's session and
        // stores, so it goes while they still exist. In tests that open no window this deletes a
        // null pointer, which does nothing.
        delete PlaylistImportWindow::window();
        test::PagesHarness::TearDown();
    }
    std::vector<std::string> itemNames() const {
        std::vector<std::string> out;
        for (const auto& item : session.items()) out.push_back(item.name);
        return out;
    }
    // The album is needed as well as the title, because the library can hold the same title on two
    // albums. A track that is not there throws, so the test stops here and does not go on with an
    // empty path.
    std::string pathOf(const std::string& title, const std::string& album) const {
        for (const Track& t : library->tracks())
            if (t.title == title && t.album == album) return t.path;
        throw std::runtime_error("no track " + title);
    }
    // Answers the file dialogs without showing them: `chosen` is what the user picked, empty for a
    // cancelled dialog, and `saveTo` is where the export goes. The importer is kept by pointer and
    // must outlive the reading it starts.
    PlaylistFiles::Services files(PlaylistImporter& importer, std::vector<std::string> chosen,
                                  std::optional<std::string> saveTo = std::nullopt) {
        PlaylistFiles::Services s;
        s.picker.chooseImport = [chosen](QWidget*) { return chosen; };
        s.picker.chooseExport = [this, saveTo](QWidget*, const QString& suggested) {
            // Each export dialog leaves its suggested name here, so the length of the list also
            // tells how often the user was asked.
            suggestions.push_back(suggested.toStdString());
            return saveTo;
        };
        s.store = &playlists;
        s.stats = &stats;
        s.session = &session;
        s.importer = &importer;
        return s;
    }
    std::vector<std::string> suggestions;
};

TEST_F(PlaylistImportTest, SummaryAndInitialTarget) {
    struct Summary {
        int64_t playlists, favorites;
        std::string text;
    };
    // A part whose count is zero is left out, one list takes the singular, and two zeros give a
    // sentence of their own.
    for (const Summary& c : std::vector<Summary>{
             {1, 10, "1 lista creada · 10 canciones marcadas como favoritas."},
             {3, 0, "3 listas creadas."},
             {0, 4, "4 canciones marcadas como favoritas."},
             {0, 0, "Nada que importar."},
         })
        EXPECT_EQ(PlaylistImportSession::summary(c.playlists, c.favorites), c.text);
    // The guess rests on the name alone: capitals do not matter, and even "Heartbreak" is taken
    // for favourites. A name without such a hint stays a playlist.
    for (const auto& [name, target] : std::vector<std::pair<std::string, Target>>{
             {"Mis favoritas", Target::favorites},
             {"Loved tracks", Target::favorites},
             {"Heartbreak", Target::favorites},
             {"ME GUSTA", Target::favorites},
             {"Liked Songs", Target::favorites},
             {"Viaje", Target::playlist},
         })
        EXPECT_EQ(PlaylistImportSession::initialTarget(name), target) << name;
}

TEST_F(PlaylistImportTest, ApplyMakesPlaylistsAndFavourites) {
    // begin() returns the number of this import. Results, errors and the end must carry it, which
    // is how the session tells them from those of an older import.
    const uint64_t g = session.begin();
    session.addResult(g, result("Viaje", {track("/m/a.flac"), track("/m/b.flac")}));
    session.addResult(g, result("Viaje", {track("/m/c.flac")}));
    session.addResult(g, result("Mis favoritas", {track("/m/a.flac"), track("/m/a.flac")}));
    // Nothing matched here, so this item makes no playlist although its target is one.
    session.addResult(g, result("Nada", {}, {Row{"x", "", "", "", 0}}));
    session.addResult(g, result("Ambas", {track("/m/d.flac")}));
    ASSERT_EQ(session.items().size(), 5u);
    EXPECT_EQ(session.items()[2].target, Target::favorites);
    EXPECT_FALSE(session.canApply());  // still reading
    session.finish(g);
    EXPECT_TRUE(session.canApply());
    // With this target the one track counts twice in the summary, in a new playlist and as a
    // favourite.
    session.setTarget(session.items()[4].id, Target::both);
    session.setName(session.items()[1].id, "  ");  // emptied: the store's default name

    // Three lists: the first "Viaje", the second under the default name, and "Ambas"; "Nada" has
    // no tracks. Three favourites: two entries from "Mis favoritas", where the repeated file
    // counts each time, and one from "Ambas".
    EXPECT_EQ(session.apply(playlists, stats),
              "3 listas creadas · 3 canciones marcadas como favoritas.");
    std::vector<std::string> names;
    for (const Playlist& p : playlists.lists()) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Viaje", "Lista nueva", "Ambas"}));
    EXPECT_EQ(playlists.lists()[0].paths, (std::vector<std::string>{"/m/a.flac", "/m/b.flac"}));
    EXPECT_TRUE(stats.isFavorite("/m/a.flac"));
    EXPECT_TRUE(stats.isFavorite("/m/d.flac"));
    EXPECT_FALSE(stats.isFavorite("/m/b.flac"));
    // Applied once: nothing more until the next import.
    EXPECT_FALSE(session.canApply());
    EXPECT_EQ(session.apply(playlists, stats), std::nullopt);
    EXPECT_EQ(playlists.lists().size(), 3u);
}

TEST_F(PlaylistImportTest, AnOlderImportNeitherAddsToNorEndsANewerOne) {
    GatedReader gate;
    PlaylistImporter importer(gate.reader());
    const uint64_t first = importer.start({"/l/slow-a.m3u", "/l/a2.m3u"}, library->trackList(), session);
    // The second import must start while the first is inside a file. Without this wait it could
    // replace the first before that had read anything, and no late result would be tested.
    ASSERT_TRUE(test::LibraryHarness::settle([&] { return gate.hasStarted("/l/slow-a.m3u"); }));
    const uint64_t second =
        importer.start({"/l/one.m3u", "/l/bad.csv", "/l/slow-b.m3u", "/l/three.m3u"}, library->trackList(), session);
    // Numbers grow from one import to the next, even when both use the same importer.
    EXPECT_GT(second, first);
    gate.release("/l/slow-a.m3u");
    // The older import's result and its end arrive while the newer one reads.
    ASSERT_TRUE(test::LibraryHarness::settle([&] { return gate.hasStarted("/l/slow-b.m3u"); }));
    // Delivers what is still queued for this thread, so a late result of the older import would
    // already show in the checks below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(gate.hasStarted("/l/a2.m3u"));  // the older import stopped at its next file
    EXPECT_TRUE(session.busy());
    EXPECT_FALSE(session.canApply());
    // Until now this file kept the newer import open, which is why the session was still busy
    // above.
    gate.release("/l/slow-b.m3u");
    ASSERT_TRUE(test::LibraryHarness::settle([&] { return !session.busy(); }));
    // The items are those of the newer import in the order its files were given, with nothing from
    // slow-a. The bad file becomes an error, and the file after it is still read.
    EXPECT_EQ(itemNames(), (std::vector<std::string>{"one", "slow-b", "three"}));
    ASSERT_EQ(session.errors().size(), 1u);
    EXPECT_NE(session.errors()[0].find("bad.csv"), std::string::npos);
}

TEST_F(PlaylistImportTest, FilesMadeHereMatchTheLibraryAndPlay) {
    const std::string lists = test::makeTempDir("lists");
    const std::string ola = pathOf("Ola", "Mar de fondo"), marea = pathOf("Marea", "Mar de fondo"),
                      faro = pathOf("Faro", "Luz norte");
    // Three entries, the middle one a file the library does not have, which gives the "2 de 3"
    // checked below.
    write(lists + "/Viaje.m3u8", "#EXTM3U\n#EXTINF:10,Ana - Ola\n" + ola + "\n" + music +
                                     "/Perdida/x.flac\n#EXTINF:10,Bruno - Faro\n" + faro + "\n");
    write(lists + "/Loved.csv", "Title;Artist;Album\nMarea;Ana;Mar de fondo\nFaro;Bruno;Luz norte\nNadie;Nadie;Nada\n");
    // No heading here names a known column, so the file ends as an error and gets no card.
    write(lists + "/Sin columnas.csv", "uno;dos\n1;2\n");
    const std::string xlsx = lists + "/Hoja.xlsx";
    // With -c, Python puts the first argument after the script in sys.argv[1], so the workbook is
    // saved at the path passed last.
    const auto made = test::runTool("python3", {"-c", R"(
import sys
try:
    import openpyxl
except ImportError:
    sys.path.append("/usr/lib/python3/dist-packages")
    import openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.append(["Título", "Artista", "Álbum"])
ws.append(["Ola", "Ana", "Mar de fondo"])
ws.append(["Marea", "Ana", "Mar de fondo"])
wb.save(sys.argv[1])
)", xlsx});
    ASSERT_EQ(made.exitCode, 0) << made.err;

    PlaylistImporter importer;
    // The order matters, since the cards below are found by index: 0 is Viaje, 1 is Loved and 2 is
    // Hoja, the file with the error taking no place.
    const std::vector<std::string> chosen{lists + "/Viaje.m3u8", lists + "/Loved.csv", lists + "/Sin columnas.csv", xlsx};
    PlaylistFiles::importFiles(library.get(), files(importer, chosen));
    auto* view = qobject_cast<PlaylistImportView*>(PlaylistImportWindow::window());
    ASSERT_NE(view, nullptr);
    // importFiles() opens the window and returns while the files are still being read, so the
    // cards are looked at only once the session is idle.
    ASSERT_TRUE(test::LibraryHarness::settle([&] { return !session.busy(); }));
    EXPECT_FALSE(view->readingRow().isVisible());

    ASSERT_EQ(itemNames(), (std::vector<std::string>{"Viaje", "Loved", "Hoja"}));
    const auto cards = view->cards();
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0]->countLabel().text(), "2 de 3");
    EXPECT_EQ(cards[1]->countLabel().text(), "2 de 3");
    EXPECT_EQ(cards[2]->countLabel().text(), "2 de 2");
    // With no missing rows there is nothing to unfold, so the card has no such button.
    EXPECT_EQ(cards[2]->disclosure(), nullptr);
    EXPECT_EQ(cards[1]->targetMenu().currentText(), "Favoritas");
    EXPECT_EQ(view->errorTexts().size(), 1);
    EXPECT_TRUE(view->errorTexts()[0].contains("Sin columnas.csv"));
    cards[1]->disclosure()->click();
    EXPECT_EQ(cards[1]->missingShown(), (QStringList{"Nadie — Nadie — Nada"}));
    // Whether the missing rows are unfolded is kept in the session's item, not only in the card.
    EXPECT_TRUE(session.items()[1].showMissing);
    for (bool dark : {true, false}) {
        appearance(dark);
        view->update();
        test::saveScreenshot(*view, QStringLiteral("playlist-import-%1").arg(dark ? "dark" : "light"));
    }
    appearance(true);

    // Tab reaches every control of the cards and the buttons, and only them.
    view->activateWindow();
    // Keyboard focus moves only in an active window, so the Tab check has to wait for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == view; }, 2000));
    test::expectEveryControlAndOnlyControls(view, "import window");

    // A name typed into the card is the playlist's.
    QTest::keyClick(&cards[0]->nameField(), Qt::Key_A, Qt::ControlModifier);
    // Replaces the guessed name, since Ctrl+A has just selected all of it.
    QTest::keyClicks(&cards[0]->nameField(), "Viaje al norte");
    cards[2]->targetMenu().setCurrentIndex(2);  // both
    QTest::keyClick(view, Qt::Key_Return);
    // The lists are Viaje and Hoja. The favourites are two from Loved and two from Hoja, with
    // Marea counted in both: 2 + 2 = 4.
    EXPECT_EQ(view->doneLabel().text(), "2 listas creadas · 4 canciones marcadas como favoritas.");
    EXPECT_FALSE(view->importButton().isEnabled());
    QTest::keyClick(view, Qt::Key_Return);  // does nothing now
    ASSERT_EQ(playlists.lists().size(), 2u);
    const Playlist& viaje = playlists.lists()[0];
    EXPECT_EQ(viaje.name, "Viaje al norte");
    // The entry that was not found is left out and the others keep their order.
    EXPECT_EQ(viaje.paths, (std::vector<std::string>{ola, faro}));
    EXPECT_EQ(playlists.lists()[1].paths, (std::vector<std::string>{ola, marea}));
    EXPECT_TRUE(stats.isFavorite(marea));
    EXPECT_TRUE(stats.isFavorite(faro));

    // The imported playlist plays.
    PlaylistView page(context(), viaje.id);
    page.play();
    std::vector<std::string> queued;
    for (const Track& t : player->queue()) queued.push_back(t.path);
    EXPECT_EQ(queued, viaje.paths);

    // Showing again raises the same window; cancelling the dialog changes nothing.
    EXPECT_EQ(PlaylistImportWindow::show(session, playlists, stats), view);
    // An empty choice stands for a cancelled dialog. It must not begin a new import, which would
    // drop the three items and the summary.
    PlaylistFiles::importFiles(library.get(), files(importer, {}));
    EXPECT_EQ(session.items().size(), 3u);
    EXPECT_TRUE(session.done().has_value());
}

TEST_F(PlaylistImportTest, ExportedPlaylistsImportToTheSamePaths) {
    const std::string out = test::makeTempDir("export");
    std::vector<std::string> paths;
    for (const Track& t : library->tracks()) paths.push_back(t.path);
    // The first file comes again at the end, so the comparison below also fails if export or
    // import drops repeated entries.
    paths.push_back(paths.front());
    // A slash cannot be part of a file name, so the suggested name has a dash in its place.
    const Playlist list = playlists.create("AC/DC", paths);
    PlaylistImporter importer;
    PlaylistFiles::exportList(list.id, library.get(), files(importer, {}, out + "/AC-DC.m3u8"));
    EXPECT_EQ(suggestions, (std::vector<std::string>{"AC-DC.m3u8"}));
    PlaylistFiles::importFiles(library.get(), files(importer, {out + "/AC-DC.m3u8"}));
    ASSERT_TRUE(test::LibraryHarness::settle([&] { return !session.busy(); }));
    ASSERT_EQ(session.items().size(), 1u);
    std::vector<std::string> imported;
    for (const Track& t : session.items()[0].result.matched) imported.push_back(t.path);
    EXPECT_EQ(imported, paths);
    EXPECT_TRUE(session.items()[0].result.missing.empty());

    // A place that cannot be written leaves nothing behind; an unknown id asks nothing.
    write(out + "/file", "x");
    // The parent of this path is a plain file, so nothing can be created under it.
    PlaylistFiles::exportList(list.id, library.get(), files(importer, {}, out + "/file/x.m3u8"));
    EXPECT_FALSE(std::filesystem::exists(out + "/file/x.m3u8"));
    PlaylistFiles::exportList(Uuid::random(), library.get(), files(importer, {}, out + "/none.m3u8"));
    // One question from the first export and one from the failed one. The unknown id was turned
    // away before the dialog.
    EXPECT_EQ(suggestions.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(out + "/none.m3u8"));
}

TEST_F(PlaylistImportTest, CardsShowCountsAndMissingRows) {
    std::vector<Row> many;
    // More rows than a card lists, to reach its limit of 200.
    for (int i = 0; i < 350; ++i) many.push_back(Row{"T" + std::to_string(i), "", "", "/p/" + std::to_string(i), 0});
    const uint64_t g = session.begin();
    session.addResult(g, result("Todas", {track("/m/a.flac")}));
    session.addResult(g, result("Algunas", {track("/m/a.flac")}, many));
    session.addResult(g, result("Ninguna", {}, {Row{"", "", "", "/p/x.flac", 0}}));
    session.addResult(g, result("Vacía", {}));
    session.finish(g);
    PlaylistImportView view(session, playlists, stats);
    view.show();
    const auto cards = view.cards();
    ASSERT_EQ(cards.size(), 4u);
    const auto color = [](const ImportItemCard* c) { return c->countLabel().palette().color(QPalette::WindowText); };
    // The colour follows what is missing: good when nothing is, even at 0 of 0, warn when only
    // some rows matched, bad when there are rows and none matched.
    EXPECT_EQ(color(cards[0]), Theme::good());
    EXPECT_EQ(color(cards[1]), Theme::warn());
    EXPECT_EQ(color(cards[2]), Theme::bad());
    EXPECT_EQ(color(cards[3]), Theme::good());
    EXPECT_EQ(cards[3]->countLabel().text(), "0 de 0");
    EXPECT_EQ(cards[1]->disclosure()->text(), "350 sin encontrar");
    cards[1]->disclosure()->click();
    const QStringList shown = cards[1]->missingShown();
    // The button gives the full count of 350, but the unfolded list stops after the first 200, T0
    // to T199.
    ASSERT_EQ(shown.size(), 200);
    EXPECT_EQ(shown.front(), "T0");
    EXPECT_EQ(shown.back(), "T199");
    cards[2]->disclosure()->click();
    EXPECT_EQ(cards[2]->missingShown(), (QStringList{"/p/x.flac"}));
    // Empty fields leave no stray dash, and the path stands in only when title, artist and album
    // are all empty.
    for (const auto& [row, text] : std::vector<std::pair<Row, QString>>{
             {Row{"Ola", "Ana", "Mar", "/p", 0}, "Ana — Ola — Mar"},
             {Row{"Ola", "", "", "/p", 0}, "Ola"},
             {Row{"", "", "", "/p/y.mp3", 0}, "/p/y.mp3"},
         })
        EXPECT_EQ(ImportItemCard::missingText(row), text);

    // Items without matches alone leave "Importar" off.
    PlaylistImportSession alone;
    // A session of its own, because the one above holds items with matches and could be applied.
    const uint64_t a = alone.begin();
    alone.addResult(a, result("Vacía", {}));
    alone.finish(a);
    PlaylistImportView empty(alone, playlists, stats);
    EXPECT_FALSE(empty.importButton().isEnabled());
    // The Return key must obey the same condition as the button.
    QTest::keyClick(&empty, Qt::Key_Return);
    EXPECT_FALSE(alone.done().has_value());
}

TEST_F(PlaylistImportTest, AnEnglishSessionShowsNoSpanishText) {
    QFile file(QStringLiteral(":/en.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
    // Takes over from the fixture's Spanish until the end of the test, so it has to come before
    // the texts and windows made below.
    test::ScopedLanguage english("en");
    std::set<QString> texts;
    const auto add = [&texts](QWidget* w) {
        const auto seen = test::visibleTexts(w);
        texts.insert(seen.begin(), seen.end());
    };
    const uint64_t g = session.begin();
    // One match and one missing row, so that the card shows both its count and the button for
    // missing rows.
    session.addResult(g, result("Viaje", {track("/m/a.flac")}, {Row{"", "", "", "/p/x.flac", 0}}));
    session.addError(g, PlaylistImport::Failure(PlaylistImport::Failure::Kind::noColumns, "a.csv").what());
    session.finish(g);
    PlaylistImportView view(session, playlists, stats);
    view.show();
    view.cards()[0]->disclosure()->click();
    // Shows the summary line and also creates the playlist that the page below opens.
    view.apply();
    add(&view);
    const Playlist list = playlists.lists()[0];
    // The imported path is not in the library, so its row is unavailable. This adds a playable one
    // at row 1, whose menu has all its entries and not just the one for removal.
    playlists.add({library->tracks()[0]}, list.id);
    PlaylistView page(context(), list.id);
    page.resize(800, 300);
    page.show();
    add(&page);
    std::unique_ptr<QMenu> menu(page.rowMenu(1, nullptr));
    add(menu.get());
    // Makes sure texts were gathered and translated at all; with an empty set the loop below would
    // pass without checking anything.
    EXPECT_TRUE(texts.count("Import Playlists"));
    for (const QString& text : texts) {
        // The table's keys are the Spanish texts. A text seen on screen is a leak if it is a key
        // whose English differs; words that are the same in both languages pass, and so do names
        // that are not in the table.
        const auto it = table.find(text);
        EXPECT_FALSE(it != table.end() && it.value().toString() != text)
            << "Spanish in an English session: \"" << text.toStdString() << "\"";
    }
}

}  // namespace
}  // namespace quavel
