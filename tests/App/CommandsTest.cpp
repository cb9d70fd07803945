/*
 * Presses keys and triggers menu items in a running shell and checks which call, window or setting
 * results. Each test builds its own ShellFixture, so commands, menus and windows are the program's
 * own while player, library and services are fakes. Calls are read from the fakes' shared log,
 * which tests clear before the step they look at so that launching and earlier steps do not count.
 * Shortcuts and the space bar depend on the active window and the focus, hence the waits for
 * activation before keys are sent.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyleOption>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>

#include "App/AppCommands.h"
#include "App/AppDelegate.h"
#include "App/WindowRegistry.h"
#include "UI/Playlists/PlaylistFiles.h"
#include "UI/Shell/ContentView.h"
#include "UI/Tags/TagSheets.h"
#include "AppFakes.h"
#include "support/AudioFixtures.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"

namespace quavel {
namespace {

// Every shortcut of the menus, pressed in the active main window.
TEST(ShortcutsTest, EachShortcutRunsItsCommand) {
    test::ShellFixture shell;
    QWidget* main = shell.launch();
    ASSERT_TRUE(main->isActiveWindow());
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::string logged;  // a call on the fakes, or "open <id>"
    };
    const Case cases[] = {
        {Qt::Key_Return, Qt::ControlModifier, "togglePlay"},
        {Qt::Key_Right, Qt::ControlModifier, "next"},
        {Qt::Key_Left, Qt::ControlModifier, "previous"},
        {Qt::Key_Period, Qt::ControlModifier | Qt::AltModifier, "stop"},
        {Qt::Key_O, Qt::ControlModifier, "picker"},
        {Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier, "rescan force"},
        {Qt::Key_N, Qt::ControlModifier, "createPlaylist Lista nueva"},
        {Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, "showCassette"},
        {Qt::Key_A, Qt::ControlModifier | Qt::AltModifier, "open airplay"},
        {Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier, "open player-full"},
        {Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier, "open player-mini"},
        {Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier, "open tower"},
        {Qt::Key_Question, Qt::ControlModifier, "open manual"},
        {Qt::Key_F1, Qt::NoModifier, "open manual"},
        {Qt::Key_Comma, Qt::ControlModifier, "open settings"},
        {Qt::Key_1, Qt::ControlModifier, "open main"},
    };
    test::ScopedLanguage spanish("es");
    for (const Case& c : cases) {
        shell.log.clear();
        // Cleared for each case, because the picker case below takes a non-empty prompt as proof
        // that it was asked.
        shell.folders.lastPrompt.clear();
        // Windows opened by an earlier case take the focus; go back to the main one.
        QWidget* target = shell.app->windows().open("main");
        (void)QTest::qWaitForWindowActive(target);
        QTest::keyClick(target, c.key, c.modifiers);
        if (c.logged == "picker") {
            EXPECT_FALSE(shell.folders.lastPrompt.isEmpty()) << c.logged;
        } else if (c.logged.rfind("open ", 0) == 0) {
            // Dropping the five characters of "open " leaves the window's id: "open player-full"
            // gives "player-full".
            const std::string id = c.logged.substr(5);
            QWidget* w = shell.app->windows().window(id);
            ASSERT_NE(w, nullptr) << id;
            EXPECT_TRUE(w->isVisible()) << id;
            // The main window stays open, as the next case sends its keys there.
            if (id != "main") w->close();
        } else {
            // The whole log is compared, so a shortcut that runs its command twice, or runs a
            // second one as well, fails here.
            EXPECT_EQ(shell.log, test::Log{c.logged}) << c.logged;
        }
    }
    // The meters switch flips its setting from the default off.
    QWidget* target = shell.app->windows().open("main");
    (void)QTest::qWaitForWindowActive(target);
    QTest::keyClick(target, Qt::Key_U, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(shell.settings->boolean("showVU"), true);
    QTest::keyClick(target, Qt::Key_U, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(shell.settings->boolean("showVU"), false);
}

// The letter follows the menu's title in the current language: File opens with F in English and
// with A in Spanish. F10 opens the first menu of the bar, so it is tried only in the Q case, whose
// menu is that one.
TEST(ShortcutsTest, AltAndAMenusLetterOpenItAndF10TheFirst) {
    struct Case {
        const char* language;
        Qt::Key key;
        // A pointer to the getter and not to the menu, because each case builds its own shell and
        // the menus do not exist yet when the table is made.
        QMenu* (AppCommands::*menu)() const;
    };
    const Case cases[] = {
        {"en", Qt::Key_Q, &AppCommands::appMenu},   {"en", Qt::Key_F, &AppCommands::fileMenu},
        {"en", Qt::Key_P, &AppCommands::playbackMenu}, {"en", Qt::Key_V, &AppCommands::viewMenu},
        {"en", Qt::Key_H, &AppCommands::helpMenu},  {"es", Qt::Key_A, &AppCommands::fileMenu},
        {"es", Qt::Key_R, &AppCommands::playbackMenu}, {"es", Qt::Key_Y, &AppCommands::helpMenu},
    };
    for (const Case& c : cases) {
        // Set before the shell is built, so the menus get their titles in this language, and
        // undone only after the shell is gone.
        test::ScopedLanguage language(c.language);
        test::ShellFixture shell;
        QWidget* main = shell.launch();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main));
        QMenu* menu = (shell.app->commands().*c.menu)();
        QTest::keyClick(main, c.key, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000)) << c.language << " " << c.key;
        // An open menu takes the keyboard, so it is hidden before F10 is tried; that also makes
        // the next visibility check mean something.
        menu->hide();
        if (c.key != Qt::Key_Q) continue;
        ASSERT_TRUE(QTest::qWaitForWindowActive(main));
        QTest::keyClick(main, Qt::Key_F10);
        EXPECT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000)) << "F10";
        menu->hide();
    }
}

// The main window closed and opened again, as Control-W and Control-1 do,
// with another window keeping the program running: its menu bar reads as the
// first did, and Alt and each menu's letter still open that menu.
TEST(ShortcutsTest, AReopenedMainWindowKeepsItsMenuTitlesAndLetters) {
    test::ScopedLanguage english("en");
    test::ShellFixture shell;
    QWidget* main = shell.launch();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    const auto titles = [](QWidget* window) {
        QStringList texts;
        for (QAction* a : window->findChild<QMenuBar*>()->actions()) texts << a->text();
        return texts;
    };
    const QStringList first = titles(main);
    // The ampersand marks the letter that works with Alt, so comparing these texts compares the
    // letters too.
    ASSERT_EQ(first, QStringList({"&Quavel", "&File", "&Playback", "&View", "&Help"}));
    ASSERT_NE(shell.app->windows().open("creator"), nullptr);
    for (int reopening = 1; reopening <= 4; ++reopening) {
        QPointer<QWidget> old = main;
        main->close();
        // Closing leaves the window's deletion as a pending event. Once it is delivered the
        // QPointer turns null, which proves that the next open() builds a new window and does not
        // show the old one again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(old);
        main = shell.app->windows().open("main");
        ASSERT_TRUE(QTest::qWaitForWindowActive(main));
        EXPECT_EQ(titles(main), first) << "reopening " << reopening;
    }
    QMenu* file = shell.app->commands().fileMenu();
    // One letter is pressed for real after the last reopening; the others are covered by the
    // comparison of titles above.
    QTest::keyClick(main, Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return file->isVisible(); }, 2000));
    file->hide();
}

TEST(ShortcutsTest, ControlFPutsTheCursorInTheSearchAndEscapeClearsIt) {
    test::ShellFixture shell;
    QWidget* main = shell.launch();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    auto* content = main->findChild<ContentView*>();
    ASSERT_NE(content, nullptr);
    QLineEdit* field = content->searchField();
    // Checked first, so that the focus found after Control-F can only come from the shortcut.
    EXPECT_FALSE(field->hasFocus());
    QTest::keyClick(main, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), "ola");
    // Read with no wait: the search value must follow the typing at once. Escape then has to empty
    // both the field and this value.
    EXPECT_EQ(content->search().value(), "ola");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(content->search().value(), "");
}

TEST(ShortcutsTest, WorkInOtherWindowsToo) {
    test::ShellFixture shell;
    shell.launch();
    QWidget* tower = shell.app->windows().open("tower");
    ASSERT_TRUE(QTest::qWaitForWindowActive(tower));
    shell.log.clear();
    // The tower is the active window here, so the shortcut cannot depend on the main window having
    // the focus. One entry in the log also means that it ran once, not once per window.
    QTest::keyClick(tower, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(shell.log, test::Log{"togglePlay"});
}

// Whether Space plays depends on three things the table varies: the focused widget, the modifiers
// held, and how the widget got the focus. Text fields and the spin box keep the space for
// themselves, while buttons, checks, radios and combos keep it only after the keyboard moved onto
// them.
TEST(SpaceBarTest, TogglesPlaybackOutsideTheControlsThatAnswerItWithoutCommandKeys) {
    test::ShellFixture shell;
    QWidget* main = shell.launch();
    // A child of the main window, so the controls count as part of it and the window stays the
    // active one.
    auto* box = new QWidget(main);
    auto* layout = new QVBoxLayout(box);
    auto* pane = new QWidget;  // a focusable part that is no control
    pane->setFocusPolicy(Qt::StrongFocus);
    auto* table = new QTableView;
    auto* line = new QLineEdit;
    auto* plain = new QPlainTextEdit;
    auto* spin = new QSpinBox;
    auto* button = new QPushButton("b");
    auto* check = new QCheckBox("c");
    auto* radio = new QRadioButton("r");
    auto* combo = new QComboBox;
    combo->addItems({"x", "y"});
    // This order is also the Tab order. The keyboard cases step back one control and forward
    // again, so each needs a neighbour that passes Tab on: `button` has `spin` before it, `check`
    // has `button`. `plain` would take Tab as text, and it stands before `spin`, where no keyboard
    // case starts.
    for (QWidget* w : std::initializer_list<QWidget*>{pane, table, line, plain, spin, button, check, radio, combo})
        layout->addWidget(w);
    box->adjustSize();
    box->show();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });

    // How the focus reached the target: set by the program, or moved onto it
    // with Tab from the control before it, as the keyboard does.
    enum class By { program, keyboard };
    struct Case {
        QWidget* target;
        Qt::KeyboardModifiers modifiers;
        bool toggles;
        By by = By::program;
    };
    const Case cases[] = {
        {pane, Qt::NoModifier, true},
        {pane, Qt::ShiftModifier, true},
        {pane, Qt::ControlModifier, false},
        {pane, Qt::AltModifier, false},
        {pane, Qt::MetaModifier, false},
        {pane, Qt::ControlModifier | Qt::ShiftModifier, false},
        {main, Qt::NoModifier, true},
        {table, Qt::NoModifier, true},  // the library's tables keep the play key
        {line, Qt::NoModifier, false},
        {plain, Qt::NoModifier, false},
        {spin, Qt::NoModifier, false},
        // The controls take the space once the keyboard moved onto them, and show their ring;
        {button, Qt::NoModifier, false, By::keyboard},
        {check, Qt::NoModifier, false, By::keyboard},
        {radio, Qt::NoModifier, false, By::keyboard},
        {combo, Qt::NoModifier, false, By::keyboard},
        // given the focus otherwise (a window's activation), they leave it to play and pause.
        {button, Qt::NoModifier, true},
        {check, Qt::NoModifier, true},
        {radio, Qt::NoModifier, true},
        {combo, Qt::NoModifier, true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // This reason does not count as keyboard use, so a program case stops here with the focus
        // set and no ring.
        c.target->setFocus(Qt::OtherFocusReason);
        if (c.by == By::keyboard) {
            // Leaving and coming back ends on the same widget, now reached by a real Tab. For
            // `check`, Backtab goes to `button` and Tab returns to `check`.
            QTest::keyClick(c.target, Qt::Key_Backtab);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        ASSERT_TRUE(c.target->hasFocus()) << i;
        // initFrom() fills in the state a style would draw the widget with. The last four cases
        // follow keyboard ones, so they also show that the ring goes away when the focus moves
        // without the keyboard.
        QStyleOption drawn;
        drawn.initFrom(c.target);
        EXPECT_EQ(bool(drawn.state & QStyle::State_KeyboardFocusChange), c.by == By::keyboard) << i;  // the ring
        shell.log.clear();
        QTest::keyClick(c.target, Qt::Key_Space, c.modifiers);
        EXPECT_EQ(shell.log == test::Log{"togglePlay"}, c.toggles) << i;
        // A space that does not toggle must run no other command either, which the comparison
        // above would let through.
        if (!c.toggles) { EXPECT_TRUE(shell.log.empty()) << i; }
        // Space on the combo box opens its list, which would take the keys of the cases after it.
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    }
    // The space reached the controls.
    EXPECT_EQ(line->text(), " ");
    EXPECT_EQ(plain->toPlainText(), " ");
    // The button had Space twice: the keyboard case clicked it, the program case went to playback.
    // The check box is still ticked for the same reason, since a second Space would have unticked
    // it.
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(check->isChecked());
    EXPECT_TRUE(radio->isChecked());

    // A held space bar toggles on every repeat.
    shell.log.clear();
    pane->setFocus();
    // Presses without a release between them, as a held key sends; three presses must leave three
    // entries.
    for (int i = 0; i < 3; ++i) QTest::sendKeyEvent(QTest::Press, pane, Qt::Key_Space, ' ', Qt::NoModifier);
    EXPECT_EQ(shell.log.size(), 3u);

    // A click leaves a button or a popup button of this window without the
    // focus, so the next space still toggles instead of working it.
    pane->setFocus();
    QTest::mouseClick(button, Qt::LeftButton);
    // The mouse still works the button, taking the count from 1 to 2; only the focus stays away
    // from it.
    EXPECT_EQ(clicks, 2);
    QTest::mouseClick(combo, Qt::LeftButton);
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    for (QWidget* clicked : std::initializer_list<QWidget*>{button, combo}) EXPECT_FALSE(clicked->hasFocus());
    shell.log.clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(shell.log, test::Log{"togglePlay"});
}

// Tab until the focus is on a widget `pick` accepts; the keys go where a
// keyboard's would, to the focused widget.
QWidget* tabTo(QWidget* window, const std::function<bool(QWidget*)>& pick) {
    // The focus is tested before Tab is pressed, so a match that already has it is returned
    // without a key. The window check skips focus left in another window, and with no focus at all
    // the first Tab goes to the window. After 80 rounds without a match the result is null, so
    // callers must check it.
    for (int i = 0; i < 80; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (focus && focus->window() == window && pick(focus)) return focus;
        QTest::keyClick(focus ? focus : window, Qt::Key_Tab);
    }
    return nullptr;
}

// In the settings window a check box reached with Tab is ticked by Space, and
// in the tag editor (a sheet over the main window) a "Cancel" reached with Tab
// cancels; neither plays.
TEST(SpaceBarTest, TheSettingsChecksAndTheTagEditorsCancelTakeTheSpace) {
    test::ScopedLanguage english("en");
    test::ShellFixture shell;
    QWidget* main = shell.launch();

    QWidget* settings = shell.app->windows().open("settings");
    ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
    // Takes the first check box in Tab order, whichever setting that is.
    auto* toggle = qobject_cast<QCheckBox*>(tabTo(settings, [](QWidget* w) { return qobject_cast<QCheckBox*>(w); }));
    ASSERT_NE(toggle, nullptr);
    // The starting state is not assumed; only the flip is checked.
    const bool was = toggle->isChecked();
    shell.log.clear();
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_EQ(toggle->isChecked(), !was);
    EXPECT_TRUE(shell.log.empty());
    settings->close();

    Track track;
    track.id = 1;
    // No file is written at this path: the test only needs a sheet to cancel.
    track.path = test::makeTempDir("album") + "/01.flac";
    track.title = "One";
    // A QPointer, because the sheet may delete itself once cancelled; the checks below accept a
    // deleted sheet as well as a hidden one.
    QPointer<QDialog> editor;
    {
        main = shell.app->windows().open("main");
        ASSERT_TRUE(QTest::qWaitForWindowActive(main));
        TagSheets::open(TagSheet::editor, Album("a", "Sea", "Ana", 1999, {track}), main, nullptr);
        // The sheet is found by its object name among the main window's children, so renaming that
        // object breaks this test.
        for (QDialog* d : main->findChildren<QDialog*>())
            if (d->objectName() == "TagEditorSheet") editor = d;
    }
    ASSERT_TRUE(editor);
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == editor; }, 2000));
    QWidget* cancel = tabTo(editor, [](QWidget* w) {
        auto* button = qobject_cast<QPushButton*>(w);
        return button && button->text() == "Cancel";
    });
    ASSERT_NE(cancel, nullptr);
    shell.log.clear();
    // Sent straight to the button. The empty log afterwards shows that the same space did not also
    // reach playback.
    QTest::keyClick(cancel, Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !editor || !editor->isVisible(); }, 2000));
    EXPECT_TRUE(shell.log.empty());
    if (editor) editor->close();
}

// File ▸ Import Playlists: a space typed into the file name while its
// suggestions show stays in the name.
TEST(SpaceBarTest, TheImportDialogsFileNameKeepsASpaceTypedWhileItsSuggestionsShow) {
    test::ShellFixture shell;
    QWidget* main = shell.launch();
    // Both names begin with "cena", so typing that brings up suggestions, and " con" still fits
    // the first of them.
    for (const char* name : {"cena con amigos.csv", "cena sola.csv"})
        test::writeFile(QDir::homePath().toStdString() + "/" + name, "Title,Artist\n");
    QString typed;
    bool suggested = false;
    // Queued before chooseImport() is called, because that call does not return until its dialog
    // closes; this function runs inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        dialog->activateWindow();
        (void)QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog; }, 2000);
        auto* field = dialog->findChild<QLineEdit*>("fileNameEdit");
        auto* files = dialog->findChild<QFileSystemModel*>();
        // The suggestions come from the folder's listing, read on a thread of its own.
        const auto listed = [&] {
            const QModelIndex home = files->index(QDir::homePath());
            for (int row = 0; row < files->rowCount(home); ++row)
                if (files->index(row, 0, home).data().toString() == "cena sola.csv") return true;
            return false;
        };
        if (field && files && QTest::qWaitFor(listed, 5000)) {
            field->setFocus();
            QTest::keyClicks(field, "cena");
            QCompleter* completer = field->completer();
            // Kept as a result of its own: without visible suggestions the typed text would prove
            // nothing about them, so the test fails on `suggested` as well.
            suggested = completer && QTest::qWaitFor([&] { return completer->popup()->isVisible(); }, 5000);
            // While the suggestions show, the keys go to them first.
            QWidget* popup = QApplication::activePopupWidget();
            QTest::keyClicks(popup ? popup->focusWidget() ? popup->focusWidget() : popup : field, " con");
            typed = field->text();
            if (QApplication::activePopupWidget()) QApplication::activePopupWidget()->close();
        }
        // Reached whether or not the steps above worked, so chooseImport() returns, and with an
        // empty choice.
        dialog->reject();
    });
    // Never left open by a failed step above.
    QTimer::singleShot(20000, [] {
        // Captures nothing, since the timer may fire after the test has returned and its locals
        // are gone.
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) dialog->reject();
    });
    shell.log.clear();
    EXPECT_TRUE(PlaylistFiles::dialogPicker().chooseImport(main).empty());
    EXPECT_TRUE(suggested);
    EXPECT_EQ(typed.toStdString(), "cena con");
    EXPECT_TRUE(shell.log.empty());
}

TEST(SpaceBarTest, SwallowedBeforeTheMainWindowIsShown) {
    test::ShellFixture shell;
    // Runs the delegate's launch step alone, without start(), so the space arrives while the main
    // window has not been shown. It must not reach the player even though another window is open.
    shell.app->delegate().didFinishLaunching();
    QWidget other;
    other.show();
    QTest::keyClick(&other, Qt::Key_Space);
    EXPECT_TRUE(shell.log.empty());
    EXPECT_FALSE(AppDelegate::isPlayPauseSpace(Qt::Key_A, Qt::NoModifier, &other));
}

// The two items start in opposite states, exclusive off and autoRate on, so one trigger each
// covers both switching on and switching off.
TEST(MenusTest, CheckItemsWriteTheirSetting) {
    test::ShellFixture shell;
    AppCommands& commands = shell.app->commands();
    commands.refresh();
    QAction* exclusive = commands.action("exclusive");
    QAction* autoRate = commands.action("autoRate");
    EXPECT_FALSE(exclusive->isChecked());
    EXPECT_TRUE(autoRate->isChecked());
    exclusive->trigger();
    autoRate->trigger();
    EXPECT_EQ(shell.log, (test::Log{"exclusive=1", "autoRate=0"}));
    EXPECT_TRUE(exclusive->isChecked());
    EXPECT_FALSE(autoRate->isChecked());
}

TEST(MenusTest, AddingFoldersTakesEveryChosenFolderInOrder) {
    test::ScopedLanguage spanish("es");
    test::ShellFixture shell;
    AppCommands& commands = shell.app->commands();
    shell.folders.answer = std::vector<std::string>{"/m/a", "/m/b", "/m/c"};
    commands.addMusicFolders();
    // Order and number both count: one call per folder, in the order the picker gave them.
    EXPECT_EQ(shell.log, (test::Log{"addFolder /m/a", "addFolder /m/b", "addFolder /m/c"}));
    EXPECT_EQ(shell.folders.lastPrompt, "Añadir a la biblioteca");
    EXPECT_EQ(shell.folders.lastMessage, "Elige las carpetas donde guardas tu música (FLAC, ALAC, DSF…)");
    shell.log.clear();
    shell.folders.answer.reset();  // cancelled
    commands.addMusicFolders();
    EXPECT_TRUE(shell.log.empty());
    shell.library.remote = "Estudio";  // another computer's library is shown
    shell.folders.answer = std::vector<std::string>{"/m/d"};
    commands.addMusicFolders();
    EXPECT_TRUE(shell.log.empty());
}

TEST(MenusTest, CassetteItemHidesAndShowsAndRemembers) {
    test::ShellFixture shell;
    AppCommands& commands = shell.app->commands();
    commands.toggleCassette();  // before the wiring: no player, nothing appears
    EXPECT_FALSE(shell.services.panel);
    shell.launch();
    // Drops what the early toggle and the launch logged, so the comparison at the end holds the
    // three toggles only.
    shell.log.clear();
    commands.toggleCassette();
    EXPECT_TRUE(shell.services.panelVisible);
    commands.toggleCassette();
    EXPECT_FALSE(shell.services.panelVisible);
    // Read straight after hiding: the choice is written when the item is used, not when the
    // program ends.
    EXPECT_EQ(shell.settings->boolean("cassetteWidget.shown"), false);
    commands.toggleCassette();
    EXPECT_TRUE(shell.services.panelVisible);
    // Each toggle makes one call, chosen by the panel's state: no panel gives show, a visible one
    // gives hide, and one that exists but is hidden gives show again.
    EXPECT_EQ(shell.log, (test::Log{"showCassette", "hideCassette", "showCassette"}));
}

TEST(MenusTest, OtherComputerItemOnlyWhilePaired) {
    test::ScopedLanguage spanish("es");
    test::ShellFixture shell;
    AppCommands& commands = shell.app->commands();
    QAction* item = commands.action("controlOtherComputer");
    commands.refresh();
    EXPECT_FALSE(item->isVisible());
    shell.services.paired = AppServices::PairedServer{"Estudio", "http://10.0.0.5:47850"};
    // Stands for opening the menu without putting it on the screen. The pairing changed after
    // refresh(), so this signal has to bring the item up to date.
    emit commands.appMenu()->aboutToShow();
    EXPECT_TRUE(item->isVisible());
    EXPECT_EQ(item->text(), "Controlar «Estudio»…");
    item->trigger();
    // Set after the menu was last updated, yet the second trigger must use it: the address is
    // chosen when the item is triggered, and the internet one goes before the local one.
    shell.services.internetBase = "https://203.0.113.7:47900";
    item->trigger();
    EXPECT_EQ(shell.log, (test::Log{"showServerRemote Estudio http://10.0.0.5:47850",
                                    "showServerRemote Estudio https://203.0.113.7:47900"}));
    shell.services.paired.reset();
    emit commands.appMenu()->aboutToShow();
    EXPECT_FALSE(item->isVisible());
}

TEST(MenusTest, PlainItemsCallTheirServices) {
    test::ShellFixture shell;
    AppCommands& commands = shell.app->commands();
    // newPlaylist stands twice in the list, so the log must show two calls with the same name; the
    // second is neither dropped nor numbered.
    for (const char* name : {"checkUpdates", "connectClaude", "disconnectClaude", "importPlaylists", "newPlaylist",
                             "newPlaylist"})
        commands.action(name)->trigger();
    EXPECT_EQ(shell.log, (test::Log{"checkUpdatesNow", "connectClaude", "disconnectClaude", "importPlaylists",
                                    "createPlaylist Lista nueva", "createPlaylist Lista nueva"}));
    for (const auto& [name, id] : std::vector<std::pair<const char*, const char*>>{
             {"openRemote", "remote"}, {"openNowPlaying", "nowplaying"}, {"openCreator", "creator"}}) {
        commands.action(name)->trigger();
        EXPECT_NE(shell.app->windows().window(id), nullptr) << id;
    }
    // About shows the card in its about form.
    commands.action("about")->trigger();
    EXPECT_NE(shell.splash.panel(), nullptr);
    EXPECT_TRUE(shell.splash.done());
    ASSERT_FALSE(shell.effects.timers.empty());
    // The fixture only records this six-second timer, so the card stays up while the test looks at
    // it.
    EXPECT_EQ(shell.effects.timers.back().seconds, 6.0);
}

TEST(MenusTest, HelpMenuHoldsTheManualAndTheCreator) {
    test::ShellFixture shell;
    const auto actions = shell.app->commands().helpMenu()->actions();
    // The separator counts as an action, so two items make three. An item added to this menu has
    // to be added here too.
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->objectName(), "openManual");
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->objectName(), "openCreator");
}

}  // namespace
}  // namespace quavel

namespace quavel {
namespace {

// Not a check: each menu as drawn, for review of titles and shortcuts.
TEST(MenusTest, Screenshots) {
    // Set before the shell, so that the menus are drawn with Spanish titles.
    test::ScopedLanguage spanish("es");
    test::ShellFixture shell;
    AppCommands& commands = shell.app->commands();
    const std::pair<QMenu*, const char*> menus[] = {{commands.appMenu(), "menu-app"},
                                                     {commands.fileMenu(), "menu-file"},
                                                     {commands.playbackMenu(), "menu-playback"},
                                                     {commands.viewMenu(), "menu-view"},
                                                     {commands.helpMenu(), "menu-help"}};
    for (const auto& [menu, name] : menus) {
        // popup() returns at once, where exec() would wait for a choice, so the picture can be
        // taken on the next line.
        menu->popup(QPoint(0, 0));
        EXPECT_FALSE(test::saveScreenshot(*menu, name).isEmpty());
        // Hidden before the next one opens, so only one menu is up for each picture.
        menu->hide();
    }
}

}  // namespace
}  // namespace quavel
