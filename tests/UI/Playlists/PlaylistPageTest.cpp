// The playlist page over the real library and player: the header's counts,
// unavailable entries, playing in order and from an entry (a repeated file
// starts at the entry clicked), the current mark repainting only its rows,
// moves and deletions reaching the store by position, the row menu, the
// cached rows, and the page of a deleted playlist. Screenshots in both
// appearances.

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <filesystem>

#include "Records/FormatText.h"
#include "UI/Pages/PagesHarness.h"
#include "UI/Playlists/PlaylistPageModel.h"
#include "UI/Playlists/PlaylistRowDelegate.h"
#include "UI/Playlists/PlaylistView.h"
#include "UI/Shell/ContentView.h"
#include "UI/Shell/ShellFakes.h"
#include "UI/Shell/Sidebar.h"
#include "support/OnADisplay.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"

namespace quavel {
namespace {

struct PlaylistPageTest : test::PagesHarness {
    test::ScopedLanguage spanish{"es"};

    std::string pathOf(const std::string& title, const std::string& album) const {
        for (const Track& t : library->tracks())
            if (t.title == title && t.album == album) return t.path;
        throw std::runtime_error("no track " + title);
    }
    std::string ola() const { return pathOf("Ola", "Mar de fondo"); }
    std::string marea() const { return pathOf("Marea", "Mar de fondo"); }
    std::string faro() const { return pathOf("Faro", "Luz norte"); }
    double duration(const std::string& path) const { return library->track(path)->duration; }

    std::unique_ptr<PlaylistView> page(const Uuid& id) {
        appearance(true);  // the main window's palette, as the page gets it there
        auto view = std::make_unique<PlaylistView>(context(), id);
        view->resize(820, 420);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }
    std::vector<std::string> queuePaths() const {
        std::vector<std::string> out;
        for (const Track& t : player->queue()) out.push_back(t.path);
        return out;
    }
    std::vector<std::string> paths(const Uuid& id) const { return playlists.list(id)->paths; }
    // The queue position the output was last told to start at.
    int startedAt() const {
        for (auto c = playerHarness.engine->commands.rbegin(); c != playerHarness.engine->commands.rend(); ++c)
            if (const auto* play = c->as<CoreCommand::Play>()) return play->index;
        return -1;
    }
};

TEST_F(PlaylistPageTest, HeaderRowsAndPlayingSkipUnavailableEntries) {
    const std::string gone = music + "/Ana/Perdida.flac";
    const Playlist list = playlists.create("Viaje", {ola(), gone, faro()});
    auto view = page(list.id);
    EXPECT_EQ(view->state(), "list");
    EXPECT_EQ(view->summaryText().toStdString(),
              "2 pistas · " + FormatText::duration(duration(ola()) + duration(faro())));
    EXPECT_EQ(view->missingText(), "1 no disponibles");
    const PlaylistPageModel& m = view->model();
    ASSERT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.track(1), nullptr);
    EXPECT_EQ(m.path(1), gone);
    EXPECT_EQ(PlaylistRowDelegate::fileTitle(gone), "Perdida");

    view->play();
    EXPECT_EQ(queuePaths(), (std::vector<std::string>{ola(), faro()}));
    EXPECT_EQ(startedAt(), 0);

    // A double click on the third row starts the same queue at its track.
    const QPoint third = view->list().visualRect(m.index(2)).center();
    QTest::mouseClick(view->list().viewport(), Qt::LeftButton, {}, third);
    QTest::mouseDClick(view->list().viewport(), Qt::LeftButton, {}, third);
    EXPECT_EQ(queuePaths(), (std::vector<std::string>{ola(), faro()}));
    EXPECT_EQ(startedAt(), 1);
    const size_t sent = playerHarness.engine->commands.size();
    view->playFrom(1);  // unavailable: nothing
    EXPECT_EQ(playerHarness.engine->commands.size(), sent);

    // Enter on the current row plays from it, as in the tracks table.
    view->list().setFocus();
    view->list().setCurrentIndex(m.index(0));
    QTest::keyClick(&view->list(), Qt::Key_Return);
    EXPECT_EQ(startedAt(), 0);
    view->list().setCurrentIndex(m.index(2));
    QTest::keyClick(&view->list(), Qt::Key_Enter);
    EXPECT_EQ(startedAt(), 1);
}

TEST_F(PlaylistPageTest, PlayingFromARepeatedFileStartsAtThatEntry) {
    // The same file at positions 1 and 4.
    const Playlist list = playlists.create("Repetida", {ola(), marea(), faro(), ola()});
    auto view = page(list.id);
    PlaylistPageModel& m = view->model();
    EXPECT_EQ(m.startIndex(0), 0);
    EXPECT_EQ(m.startIndex(3), 3);

    // Shuffled plays every playable track once.
    playerHarness.random.fallback = 0;
    view->playShuffled();
    auto shuffled = queuePaths();
    std::sort(shuffled.begin(), shuffled.end());
    auto expected = std::vector<std::string>{ola(), marea(), faro(), ola()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shuffled, expected);

    std::unique_ptr<QMenu> menu(view->rowMenu(3, nullptr));
    EXPECT_EQ(entries(*menu), (std::vector<std::string>{"Reproducir desde aquí", "Reproducir a continuación",
                                                         "Añadir a la cola", "—", "Mostrar en el gestor de archivos",
                                                         "—", "Quitar de la lista"}));
    entry(*menu, "Reproducir desde aquí")->trigger();
    EXPECT_EQ(queuePaths(), (std::vector<std::string>{ola(), marea(), faro(), ola()}));
    // The output starts at the fourth track, not at the file's first entry.
    EXPECT_EQ(startedAt(), 3);

    // While that file plays both of its rows are marked, and only they repaint.
    QSignalSpy repaints(&m, &QAbstractItemModel::dataChanged);
    playerHarness.tick(test::PlayerHarness::playing(3, 1.0));
    EXPECT_TRUE(m.isCurrent(0));
    EXPECT_TRUE(m.isCurrent(3));
    EXPECT_FALSE(m.isCurrent(1));
    ASSERT_EQ(repaints.size(), 2);
    EXPECT_EQ(repaints[0][0].value<QModelIndex>().row(), 0);
    EXPECT_EQ(repaints[1][0].value<QModelIndex>().row(), 3);
    // Ticks that keep the same track repaint nothing.
    repaints.clear();
    playerHarness.tick(test::PlayerHarness::playing(3, 2.0));
    playerHarness.tick(test::PlayerHarness::playing(0, 0.5));
    EXPECT_EQ(repaints.size(), 0);
    test::saveScreenshot(*view, QStringLiteral("playlist-page-playing"));
}

TEST_F(PlaylistPageTest, MovesAndDeletionsGoToTheStoreByPosition) {
    const std::string gone = music + "/gone.flac";
    const Playlist list = playlists.create("Orden", {ola(), gone, marea(), faro()});
    auto view = page(list.id);
    PlaylistPageModel& m = view->model();
    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"drag the unavailable entry to the end", [&] { m.moveRows({}, 1, 1, {}, 4); }, {ola(), marea(), faro(), gone}},
        {"drag two entries to the top", [&] { m.move({1, 2}, 0); }, {marea(), faro(), ola(), gone}},
        {"delete key on the unavailable entry", [&] { m.removeRows(3, 1); }, {marea(), faro(), ola()}},
        {"a move outside the list does nothing", [&] { m.moveRows({}, 5, 1, {}, 0); }, {marea(), faro(), ola()}},
    };
    for (const Case& c : cases) {
        c.act();
        EXPECT_EQ(paths(list.id), c.expected) << c.what;
        // The rows follow the store.
        ASSERT_EQ(m.rowCount(), int(c.expected.size())) << c.what;
        for (int r = 0; r < m.rowCount(); ++r) EXPECT_EQ(m.path(r), c.expected[size_t(r)]) << c.what;
    }

    // "Quitar de la lista" removes the entry it was opened on, and nothing
    // once that entry has moved away.
    std::unique_ptr<QMenu> stale(view->rowMenu(0, nullptr));
    playlists.move({0}, 3, list.id);  // marea goes to the end
    entry(*stale, "Quitar de la lista")->trigger();
    EXPECT_EQ(paths(list.id), (std::vector<std::string>{faro(), ola(), marea()}));
    std::unique_ptr<QMenu> last(view->rowMenu(2, nullptr));
    entry(*last, "Quitar de la lista")->trigger();
    EXPECT_EQ(paths(list.id), (std::vector<std::string>{faro(), ola()}));

    // The Delete key removes the selected rows.
    view->list().setFocus();
    view->list().selectionModel()->select(m.index(0), QItemSelectionModel::Select);
    QTest::keyClick(&view->list(), Qt::Key_Delete);
    EXPECT_EQ(paths(list.id), (std::vector<std::string>{ola()}));
}

// A real drag and drop on the list, on a display (the offscreen platform ends every drag at once).
TEST_F(PlaylistPageTest, DraggingAnEntryToTheTopMovesItAndKeepsEveryEntry) {
    if (!test::onADisplay()) return;
    const std::string gone = music + "/gone.flac";
    const Playlist list = playlists.create("Orden", {ola(), marea(), faro(), gone});
    auto view = page(list.id);
    QListView& rows = view->list();
    QWindow* window = view->windowHandle();
    const auto inWindow = [&](QPoint p) { return rows.viewport()->mapTo(view.get(), p); };
    const QRect first = rows.visualRect(view->model().index(0));
    const QPoint from = rows.visualRect(view->model().index(3)).center();
    const QPoint onto(first.center().x(), first.top() + 2);

    // The drag runs an event loop of its own: once it has begun, the pointer
    // moves onto the first row and lets go there.
    QTimer during;
    during.setInterval(5);
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (!rows.findChild<QDrag*>()) return;
        during.stop();
        QTest::mouseMove(window, inWindow(onto));
        QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow(onto));
    });
    during.start();
    QTest::mousePress(window, Qt::LeftButton, {}, inWindow(from));
    for (int step = 1; step <= 3 && during.isActive(); ++step)
        QTest::mouseMove(window, inWindow(from - QPoint(0, step * QApplication::startDragDistance())));
    EXPECT_FALSE(during.isActive()) << "no drag began";

    const std::vector<std::string> expected{gone, ola(), marea(), faro()};
    EXPECT_EQ(paths(list.id), expected);
    ASSERT_EQ(view->model().rowCount(), 4);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(view->model().path(r), expected[size_t(r)]);
}

// A chosen row keeps what it shows readable: the track table's quiet tint
// behind it, not a block of the accent (the playing row's title and mark are
// in the accent), in both appearances.
TEST_F(PlaylistPageTest, AChosenRowIsTintedNotFilledWithTheAccent) {
    const Playlist list = playlists.create("Selección", {ola(), marea(), faro()});
    player->play({*library->track(ola()), *library->track(marea())}, 0);
    playerHarness.tick(test::PlayerHarness::playing(0, 1.0));
    for (bool dark : {true, false}) {
        auto view = page(list.id);
        appearance(dark);
        QListView& rows = view->list();
        ASSERT_TRUE(view->model().isCurrent(0));
        rows.selectionModel()->select(view->model().index(0), QItemSelectionModel::ClearAndSelect);
        const QImage shown = rows.viewport()->grab().toImage();
        // The background at the row's left edge, where nothing of the row is drawn.
        const QRect row = rows.visualRect(view->model().index(0));
        const QColor behind = shown.pixelColor(row.left() + 3, row.center().y());
        const auto distance = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        EXPECT_GT(distance(behind, Theme::accent()), 120) << (dark ? "dark" : "light");
        EXPECT_LT(distance(behind, Theme::selection()), distance(behind, Theme::accent())) << (dark ? "dark" : "light");
        test::saveScreenshot(*view, QStringLiteral("playlist-page-chosen-%1").arg(dark ? "dark" : "light"));
    }
    appearance(true);
}

TEST_F(PlaylistPageTest, EmptyMissingAndDeletedPlaylists) {
    struct Case {
        std::vector<std::string> paths;
        const char* state;
        std::string summary;
        QString missing;
    };
    const std::vector<Case> cases = {
        {{}, "empty", "0 pistas · 0:00", ""},
        {{"/x/a.flac", "/x/b.flac", "/x/c.flac"}, "list", "0 pistas · 0:00", "3 no disponibles"},
    };
    for (const Case& c : cases) {
        const Playlist list = playlists.create("Caso", c.paths);
        auto view = page(list.id);
        EXPECT_EQ(view->state(), c.state);
        EXPECT_EQ(view->summaryText().toStdString(), c.summary);
        EXPECT_EQ(view->missingText(), c.missing);
        EXPECT_FALSE(view->playButton().isEnabled());
        EXPECT_FALSE(view->shuffleButton().isEnabled());
        // An unavailable entry's menu only removes it.
        if (!c.paths.empty()) {
            std::unique_ptr<QMenu> menu(view->rowMenu(1, nullptr));
            EXPECT_EQ(entries(*menu), (std::vector<std::string>{"Quitar de la lista"}));
            entry(*menu, "Quitar de la lista")->trigger();
            EXPECT_EQ(paths(list.id), (std::vector<std::string>{"/x/a.flac", "/x/c.flac"}));
            test::saveScreenshot(*view, QStringLiteral("playlist-page-unavailable"));
        } else {
            test::saveScreenshot(*view, QStringLiteral("playlist-page-empty"));
        }
        playlists.deleteList(list.id);
        EXPECT_EQ(view->state(), "gone");
    }
    auto none = page(Uuid::random());
    EXPECT_EQ(none->state(), "gone");
}

TEST_F(PlaylistPageTest, RowsAreResolvedAgainOnlyWhenTheirPlaylistOrTheLibraryChanges) {
    const Playlist list = playlists.create("Caché", {ola(), faro()});
    const Playlist other = playlists.create("Otra", {});
    auto view = page(list.id);
    const int resolved = view->model().resolves();
    playlists.add({*library->track(marea())}, other.id);
    playlists.rename(other.id, "Otra más");
    EXPECT_EQ(view->model().resolves(), resolved);
    // A drag or a deletion on the page rearranges the rows it has.
    view->model().move({0}, 2);
    view->model().remove({1});
    EXPECT_EQ(view->model().resolves(), resolved);
    EXPECT_EQ(view->model().path(0), faro());
    EXPECT_EQ(paths(list.id), (std::vector<std::string>{faro()}));
    EXPECT_EQ(view->summaryText().toStdString(), "1 pista · " + FormatText::duration(duration(faro())));
    playlists.add({*library->track(ola())}, list.id);
    EXPECT_EQ(view->model().resolves(), resolved + 1);
    playlists.rename(list.id, "Caché 2");
    EXPECT_EQ(view->model().resolves(), resolved + 2);
    QCoreApplication::processEvents();  // the heading is fitted once the header has laid it out
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("pageHeading"))->text(), "Caché 2");
    // A file that leaves the library turns its row unavailable.
    std::filesystem::remove(faro());
    library->rescan(true);
    ASSERT_TRUE(idle());
    EXPECT_GT(view->model().resolves(), resolved + 2);
    EXPECT_EQ(view->missingText(), "1 no disponibles");
}

TEST_F(PlaylistPageTest, TheMainWindowShowsTheSelectedPlaylistsPage) {
    const Playlist list = playlists.create("Viaje", {ola(), faro()});
    test::FakeShellLibrary shell;
    shell.folderList = {music};
    AppNav nav;
    ContentView::Models models;
    models.library = &shell;
    models.music = library.get();
    models.player = player;
    models.nav = &nav;
    models.settings = &settings;
    models.playlists = &playlists;
    ContentView window(std::move(models));
    window.sidebar().pick(SidebarItem::playlist(list.id));
    auto* shown = qobject_cast<PlaylistView*>(window.shownPage());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->model().id(), list.id);
    EXPECT_EQ(shown->summaryText().toStdString(),
              "2 pistas · " + FormatText::duration(duration(ola()) + duration(faro())));
    // Deleting the playlist elsewhere leaves its page with the notice.
    playlists.deleteList(list.id);
    EXPECT_EQ(shown->state(), "gone");
}

TEST_F(PlaylistPageTest, Screenshots) {
    std::vector<std::string> entries{ola(), marea(), music + "/Ana/Mar de fondo/03 Perdida.flac", faro(),
                                     pathOf("Faro", "Luz norte (Remastered)")};
    const Playlist list = playlists.create("Viaje de noche", entries);
    for (bool dark : {true, false}) {
        auto view = page(list.id);
        appearance(dark);
        test::saveScreenshot(*view, QStringLiteral("playlist-page-%1").arg(dark ? "dark" : "light"));
    }
    appearance(true);
}

}  // namespace
}  // namespace quavel
