// The sidebar's playlists section over a store in a temporary folder, with
// the dialogs answered by the test: new playlists (selected, then renamed),
// duplicates, renames, deletion with its confirmation and the selection,
// the rows' counts, the empty note, and the file commands it calls.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <optional>

#include "Platform/Clock.h"
#include "Stores/PlaylistStore.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/Theme.h"
#include "UI/Kit/WindowFit.h"
#include "UI/Playlists/PlaylistsSidebarSection.h"
#include "UI/Shell/Sidebar.h"
#include "UI/Shell/SidebarRowDelegate.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"
#include "support/TabStops.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

using K = SidebarItem::Kind;

// Runs the real section, sidebar and store together and replaces only the edges: the dialogs and
// file commands are callbacks that log their calls, with dialog answers set by the test. Tests act
// through menus, the section or the store, then read back the rows, the store's lists and the
// selection. Sidebar and section are built over one selection, so picking a row and deleting a
// list meet there. The section is declared last and so destroyed first, while the objects it was
// given still exist. The dialog tests skip this fixture and open the real dialogs, answered from
// timers.
struct PlaylistsSidebarTest : ::testing::Test {
    // Comes first so that Spanish is in force before the sidebar builds its headers, which the
    // tests compare as Spanish text.
    test::ScopedLanguage spanish{"es"};
    std::string dir = test::makeTempDir("sidebar");
    ManualClock clock{1'000'000'000};
    PlaylistStore store{dir + "/playlists.json", clock};
    Sidebar::Selection selection{SidebarItem(K::home)};
    Sidebar sidebar{nullptr, selection};
    // What the dialogs were shown with, and what they answer.
    std::vector<std::string> renameShown;
    // Empty means the dialog was cancelled, which is also the starting state; a blank string is a
    // different answer, a name that was typed and accepted.
    std::optional<std::string> renameAnswer;
    int confirmations = 0;
    std::vector<std::string> confirmShown;
    bool confirmAnswer = true;
    std::vector<std::string> commands;
    std::unique_ptr<PlaylistsSidebarSection> section;

    // The callbacks capture the fixture and read the answers when they are called, so a test can
    // change an answer between two dialogs without rebuilding the section.
    void SetUp() override {
        PlaylistsSidebarSection::Services s;
        s.store = &store;
        s.dialogs.rename = [this](QWidget*, const std::string& name) {
            renameShown.push_back(name);
            return renameAnswer;
        };
        s.dialogs.confirmDelete = [this](QWidget*, const std::string& name) {
            ++confirmations;
            confirmShown.push_back(name);
            return confirmAnswer;
        };
        s.importFiles = [this] { commands.push_back("import"); };
        // Turns the id back into a name so the log reads like "export Viaje". The list must still
        // be in the store at that moment.
        s.exportList = [this](const Uuid& id) { commands.push_back("export " + store.list(id)->name); };
        section = std::make_unique<PlaylistsSidebarSection>(sidebar, selection, std::move(s));
    }
    // Takes the names in row order and drops the counts, so a comparison also checks the order of
    // the rows.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& [name, count] : section->rows()) out.push_back(name.toStdString());
        return out;
    }
    // A separator is written as "—", so the expected list also fixes where the menu is divided.
    static std::vector<std::string> entries(const QMenu& menu) {
        std::vector<std::string> out;
        for (QAction* a : menu.actions()) out.push_back(a->isSeparator() ? "—" : a->text().toStdString());
        return out;
    }
    // Runs the first entry whose text matches exactly. A missing entry is recorded as a failure
    // and ends only this helper; the calling test goes on.
    static void trigger(QMenu& menu, const std::string& text) {
        for (QAction* a : menu.actions())
            if (a->text().toStdString() == text) return a->trigger();
        FAIL() << "no entry " << text;
    }
};

TEST_F(PlaylistsSidebarTest, NewPlaylistsAreSelectedAndOfferedForRenaming) {
    EXPECT_TRUE(section->showsEmptyNote());
    EXPECT_EQ(sidebar.headers(), (QStringList{"Biblioteca", "Listas", "Listas inteligentes", "Herramientas"}));
    // The menu has no parent, so the test owns it. The same menu serves all three triggers below.
    std::unique_ptr<QMenu> header(section->headerMenu(nullptr));
    EXPECT_EQ(entries(*header), (std::vector<std::string>{"Lista nueva", "Importar listas…"}));
    EXPECT_EQ(section->addButton().toolTip(), "Nueva lista o importar");

    renameAnswer.reset();  // "Cancelar" keeps the default name
    trigger(*header, "Lista nueva");
    // The spaces around the name are trimmed, since the row is expected to read "Viaje".
    renameAnswer = "  Viaje  ";
    trigger(*header, "Lista nueva");
    // The dialog opens with the default name already given. The first list kept "Lista nueva", so
    // the second starts as "Lista nueva 2" and only then becomes "Viaje".
    EXPECT_EQ(renameShown, (std::vector<std::string>{"Lista nueva", "Lista nueva 2"}));
    EXPECT_EQ(names(), (std::vector<std::string>{"Lista nueva", "Viaje"}));
    EXPECT_FALSE(section->showsEmptyNote());
    // Each new playlist is selected, and its row highlighted.
    EXPECT_EQ(selection.value(), SidebarItem::playlist(store.lists()[1].id));
    EXPECT_EQ(sidebar.highlighted(), SidebarItem::playlist(store.lists()[1].id));
    trigger(*header, "Importar listas…");
    EXPECT_EQ(commands, (std::vector<std::string>{"import"}));
}

TEST_F(PlaylistsSidebarTest, DuplicateRenameAndExport) {
    // Held as a copy, so its id and paths can still be compared after the store's lists have
    // changed.
    const Playlist viaje = store.create("Viaje", {"/m/a.flac", "/m/b.flac"});
    // Builds a fresh menu for each call. Used as a temporary, it lives until the end of the full
    // statement, long enough for the triggered action to run.
    const auto menuOf = [&](const Uuid& id) { return std::unique_ptr<QMenu>(section->rowMenu(id, nullptr)); };
    EXPECT_EQ(entries(*menuOf(viaje.id)),
              (std::vector<std::string>{"Renombrar…", "Duplicar", "Exportar como M3U…", "—", "Eliminar lista…"}));
    trigger(*menuOf(viaje.id), "Duplicar");
    trigger(*menuOf(viaje.id), "Duplicar");
    trigger(*menuOf(store.lists()[1].id), "Duplicar");
    // The first copy adds "(copia)", and the second finds that name taken and adds 2. Copying the
    // copy adds the suffix again instead of counting on, which gives "Viaje (copia) (copia)".
    EXPECT_EQ(names(), (std::vector<std::string>{"Viaje", "Viaje (copia)", "Viaje (copia) 2", "Viaje (copia) (copia)"}));
    EXPECT_EQ(store.lists()[1].paths, viaje.paths);
    EXPECT_EQ(selection.value(), SidebarItem(K::home));  // duplicating selects nothing

    // Another playlist's name is accepted; a blank one changes nothing.
    renameAnswer = "Viaje";
    trigger(*menuOf(store.lists()[1].id), "Renombrar…");
    renameAnswer = " \t ";
    trigger(*menuOf(viaje.id), "Renombrar…");
    // Each rename is offered the list's name at that time. The blank answer still opened the
    // dialog, so it appears here although it changed nothing.
    EXPECT_EQ(renameShown, (std::vector<std::string>{"Viaje (copia)", "Viaje"}));
    EXPECT_EQ(names()[0], "Viaje");
    EXPECT_EQ(names()[1], "Viaje");

    // A playlist deleted meanwhile is not duplicated.
    const Uuid gone = store.lists()[3].id;
    auto stale = menuOf(gone);
    store.deleteList(gone);
    trigger(*stale, "Duplicar");
    // Four lists less the deleted one leave three; a fourth would mean the stale entry had made a
    // copy.
    EXPECT_EQ(store.lists().size(), 3u);

    trigger(*menuOf(viaje.id), "Exportar como M3U…");
    EXPECT_EQ(commands, (std::vector<std::string>{"export Viaje"}));
}

TEST_F(PlaylistsSidebarTest, DeletingTheSelectedPlaylistMovesToTheAlbums) {
    const Playlist a = store.create("A", {});
    const Playlist b = store.create("B", {});
    sidebar.pick(SidebarItem::playlist(a.id));
    EXPECT_EQ(selection.value(), SidebarItem::playlist(a.id));

    // A refusal leaves the list in place, yet it still counts as a dialog shown in the totals
    // checked below.
    confirmAnswer = false;
    trigger(*std::unique_ptr<QMenu>(section->rowMenu(a.id, nullptr)), "Eliminar lista…");
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));

    confirmAnswer = true;
    section->confirmDelete(b.id);  // not selected: the selection stays
    EXPECT_EQ(selection.value(), SidebarItem::playlist(a.id));
    // The selection leaves before the playlist goes.
    std::vector<std::optional<SidebarItem>> seen;
    // Connected only after B is gone, so it records A's deletion alone. Exactly one entry, already
    // at the albums, shows that the lists changed once and that the selection had moved by then.
    QObject::connect(&store, &PlaylistStore::listsChanged, &sidebar, [&] { seen.push_back(selection.value()); });
    section->confirmDelete(a.id);
    EXPECT_EQ(seen, (std::vector<std::optional<SidebarItem>>{SidebarItem(K::albums)}));
    // A refused, B accepted, then A accepted: three dialogs for two deletions.
    EXPECT_EQ(confirmations, 3);
    EXPECT_EQ(confirmShown, (std::vector<std::string>{"A", "B", "A"}));
    EXPECT_TRUE(names().empty());
    EXPECT_TRUE(section->showsEmptyNote());
    EXPECT_EQ(sidebar.highlighted(), SidebarItem(K::albums));

    // Deleted elsewhere while selected: no other row takes the highlight.
    const Playlist c = store.create("C", {});
    store.create("D", {});
    sidebar.pick(SidebarItem::playlist(c.id));
    // Goes straight to the store, past the section's confirmation. The selection therefore keeps
    // the id of a list that is gone, and D, the row that remains, must not be highlighted in its
    // place.
    store.deleteList(c.id);
    EXPECT_EQ(selection.value(), SidebarItem::playlist(c.id));
    EXPECT_EQ(sidebar.highlighted(), std::nullopt);
}

TEST_F(PlaylistsSidebarTest, LongNamesAreCutInTheMiddleAndTheColumnNeverScrollsSideways) {
    const std::string name = "Grandes éxitos de la música de cine en versión orquestal";
    const Playlist first = store.create(name, {"/m/a.flac", "/m/b.flac"});
    // The copies differ from the original only at the end of the name, so cutting there would make
    // all three rows look alike.
    section->duplicate(first.id);
    section->duplicate(first.id);
    sidebar.resize(240, 700);
    sidebar.show();
    // Row rectangles and scroll ranges are read below, so the window has to be on screen and laid
    // out first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar));
    EXPECT_FALSE(sidebar.horizontalScrollBar()->isVisible());
    // A hidden bar could still have a range to scroll through; a maximum of 0 rules that out.
    EXPECT_EQ(sidebar.horizontalScrollBar()->maximum(), 0);

    // Each row fits the column, cut in its middle: the ends tell the copies apart.
    QStringList shown;
    auto* delegate = qobject_cast<SidebarRowDelegate*>(sidebar.itemDelegate());
    ASSERT_NE(delegate, nullptr);
    for (const Playlist& p : store.lists()) {
        // The item keeps the whole name as its text and the delegate shortens it only for display,
        // which is why an exact search finds one row per list.
        const auto found = sidebar.findItems(QString::fromStdString(p.name), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        QListWidgetItem* row = found.front();
        const QModelIndex index = sidebar.indexFromItem(row);
        const QRect rect = sidebar.visualItemRect(row);
        EXPECT_LE(rect.right(), sidebar.viewport()->width()) << p.name;
        // Rebuilds by hand the option the delegate would be given, since the title is cut
        // according to the rectangle, font and icon size in it.
        QStyleOptionViewItem option;
        option.initFrom(&sidebar);
        option.rect = rect;
        option.widget = &sidebar;
        option.decorationSize = sidebar.iconSize();  // as the list gives it when it paints
        const QString title = delegate->shownTitle(option, index);
        EXPECT_TRUE(title.contains(QChar(0x2026))) << title.toStdString();
        // The symbol, the title and the count fit side by side.
        const QString count = row->data(SidebarRowDelegate::kCountRole).toString();
        // The original has two tracks and the copies carry them over, so every row has a count
        // that takes room from the title.
        EXPECT_FALSE(count.isEmpty());
        // Title and count are measured in different fonts, the option's and the monospaced one, so
        // each needs its own metrics.
        EXPECT_LE(sidebar.iconSize().width() + QFontMetrics(option.font).horizontalAdvance(title) + 8 +
                      QFontMetrics(Fonts::mono(11)).horizontalAdvance(count) + 10,
                  rect.width())
            << title.toStdString();
        shown << title;
    }
    ASSERT_EQ(shown.size(), 3);
    // The titles were collected in store order: the original, the first copy, then the second.
    EXPECT_TRUE(shown[0].endsWith("orquestal"));
    EXPECT_TRUE(shown[1].endsWith("(copia)"));
    EXPECT_TRUE(shown[2].endsWith("(copia) 2"));
    // The header's "+" stays in view.
    const QRect add(section->addButton().mapTo(sidebar.viewport(), QPoint()), section->addButton().size());
    EXPECT_TRUE(sidebar.viewport()->rect().contains(add));
    test::saveScreenshot(sidebar, QStringLiteral("playlists-sidebar-long-names"));
}

TEST(PlaylistDialogsTest, RenameAndDeleteAreWideEnoughForTheirTitles) {
    const PlaylistsSidebarSection::Dialogs dialogs = PlaylistsSidebarSection::alertDialogs();
    // The titles are translated and so vary in length, which is why each language is measured.
    for (const char* language : {"es", "en"}) {
        test::ScopedLanguage scoped(language);
        // Each dialog is answered as soon as it shows, once its width is read.
        const auto measure = [](const std::function<void()>& run) {
            QString title;
            int width = 0;
            // Must be queued before the dialog opens, because run() blocks until it closes. The
            // timer fires inside the dialog's own event loop, and closing the dialog there lets
            // run() return, so the captured locals are still alive.
            QTimer::singleShot(0, [&] {
                QWidget* dialog = QApplication::activeModalWidget();
                ASSERT_NE(dialog, nullptr);
                title = dialog->windowTitle();
                width = dialog->width();
                dialog->close();
            });
            run();
            EXPECT_GE(width, WindowFit::widthForTitle(title)) << title.toStdString();
        };
        measure([&] { dialogs.rename(nullptr, "Viaje"); });
        measure([&] { dialogs.confirmDelete(nullptr, "Viaje"); });
    }
}

// The confirmation names the list it deletes, as plain text.
TEST(PlaylistDialogsTest, TheDeleteConfirmationNamesThePlaylist) {
    const PlaylistsSidebarSection::Dialogs dialogs = PlaylistsSidebarSection::alertDialogs();
    const std::string name = "Late night <b>listening</b>";
    for (const char* language : {"es", "en"})
        for (bool dark : {true, false}) {
            test::ScopedLanguage scoped(language);
            QApplication::setPalette(Theme::palette(dark));
            QString text;
            // Starts as a format other than the expected one, so the check below cannot pass
            // unless the timer really read the box.
            Qt::TextFormat format = Qt::AutoText;
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                ASSERT_NE(box, nullptr);
                text = box->text();
                format = box->textFormat();
                test::saveScreenshot(*box, QStringLiteral("playlist-delete-%1-%2").arg(language, dark ? "dark" : "light"));
                box->close();
            });
            // Closing the box without choosing a button counts as a refusal.
            EXPECT_FALSE(dialogs.confirmDelete(nullptr, name));
            EXPECT_TRUE(text.contains(QString::fromStdString(name))) << text.toStdString();
            // text() returns the string as it was set, tags included, whatever the format. Only
            // this check shows that "<b>" appears as typed instead of turning the word bold.
            EXPECT_EQ(format, Qt::PlainText);
        }
    // The palette belongs to the whole application, so the dark one is set again for the tests
    // that follow.
    QApplication::setPalette(Theme::palette(true));
}

// Rename and delete worked with the keyboard alone: Tab reaches each control,
// Space presses the focused button, Enter answers the default, Escape cancels.
TEST(PlaylistDialogsTest, WorkedWithTheKeyboardAlone) {
    test::ScopedLanguage english("en");
    const PlaylistsSidebarSection::Dialogs dialogs = PlaylistsSidebarSection::alertDialogs();
    // Runs `keys` in the dialog `run` opens, once it is active.
    const auto answer = [](const std::function<void()>& run, const std::function<void(QWidget*)>& keys) {
        // A failed ASSERT inside the timer leaves only that lambda, so this flag tells the outer
        // code whether the keys were ever sent.
        bool reached = false;
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            // The keys go to the focused widget, and the application has one only while a window
            // of its own is active.
            dialog->activateWindow();
            ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog; }, 2000));
            reached = true;
            keys(dialog);
        });
        // Never left open by a failed step above.
        QTimer::singleShot(5000, [] {
            if (QWidget* dialog = QApplication::activeModalWidget()) dialog->close();
        });
        run();
        EXPECT_TRUE(reached);
    };
    // The focused widget is looked up when the key is sent, not when this lambda is made, because
    // the dialog does not exist yet at that point.
    const auto key = [](Qt::Key k) { return [k](QWidget*) { QTest::keyClick(QApplication::focusWidget(), k); }; };
    const auto spaceOn = [](const char* text) {
        return [text](QWidget* dialog) {
            test::expectEveryControlAndOnlyControls(dialog, text);
            // Looks at the focus before pressing Tab, so a button focused from the start needs no
            // Tab. The limit of ten ends the search if the focus circles without meeting the
            // button.
            for (int i = 0; i < 10; ++i) {
                auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
                if (button && button->text() == text) return QTest::keyClick(button, Qt::Key_Space);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
            ADD_FAILURE() << "Tab never reaches " << text;
        };
    };

    std::optional<std::string> renamed = "unset";
    const auto rename = [&] { renamed = dialogs.rename(nullptr, "Viaje"); };
    answer(rename, [](QWidget*) {
        // Nothing clears the field first, yet the result holds no trace of "Viaje". The field must
        // therefore open focused, with typing replacing the old name.
        QTest::keyClicks(QApplication::focusWidget(), "Cena con amigos");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    EXPECT_EQ(renamed, std::optional<std::string>("Cena con amigos"));
    answer(rename, key(Qt::Key_Escape));
    EXPECT_EQ(renamed, std::nullopt);
    answer(rename, spaceOn("Cancel"));
    EXPECT_EQ(renamed, std::nullopt);

    // Starts as true so that the first false can only come from the dialog's answer.
    bool deleted = true;
    const auto confirm = [&] { deleted = dialogs.confirmDelete(nullptr, "Viaje"); };
    answer(confirm, key(Qt::Key_Escape));
    EXPECT_FALSE(deleted);
    answer(confirm, key(Qt::Key_Return));  // "Cancel" is the default
    EXPECT_FALSE(deleted);
    answer(confirm, spaceOn("Delete"));
    EXPECT_TRUE(deleted);
}

TEST_F(PlaylistsSidebarTest, CountsUseTheLocalesGroupingAndFollowTheStore) {
    // The default locale is shared by the whole process, so it is set back to C once the counts
    // have been checked.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    std::vector<std::string> many(12345, "/m/x.flac");
    store.create("Grande", many);
    store.create("Vacía", {});
    const Playlist una = store.create("Una", {"/m/a.flac"});
    auto rows = section->rows();
    ASSERT_EQ(rows.size(), 3u);
    // Spanish groups thousands with a dot, so 12345 tracks read "12.345". An empty list shows no
    // count instead of a zero.
    EXPECT_EQ(rows[0].second, "12.345");
    EXPECT_EQ(rows[1].second, "");
    EXPECT_EQ(rows[2].second, "1");
    // A change made elsewhere shows at once.
    store.rename(una.id, "Otra");
    // Removes by position: index 0 is the list's only track, so its count goes from "1" to
    // nothing.
    store.remove({0}, una.id);
    // rows() was copied into a local, so it has to be read again to see the change.
    rows = section->rows();
    EXPECT_EQ(rows[2], (std::pair<QString, QString>{"Otra", ""}));
    QLocale::setDefault(QLocale::c());

    for (bool dark : {true, false}) {
        Theme::setDark(dark);
        QApplication::setPalette(Theme::palette(dark));
        sidebar.setPalette(Theme::palette(dark));
        sidebar.resize(240, 560);
        sidebar.show();
        test::saveScreenshot(sidebar, QStringLiteral("playlists-sidebar-%1").arg(dark ? "dark" : "light"));
    }
    // Dark is put back for both the theme and the application, since the loop ends on light.
    Theme::setDark(true);
    QApplication::setPalette(Theme::palette(true));
}

}  // namespace
}  // namespace quavel
