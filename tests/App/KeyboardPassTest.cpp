// With the keyboard alone, Tab reaches every control of the settings and the
// tag editor, and only controls.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTabWidget>
#include <QTest>

#include "App/AppDelegate.h"
#include "App/WindowRegistry.h"
#include "UI/Tags/TagSheets.h"
#include "AppFakes.h"
#include "support/ScopedLanguage.h"
#include "support/TabStops.h"

namespace quavel {
namespace {

// Opens the settings window or the tag editor in a launched shell and hands it to the shared
// tab-stop check, with English texts in force. The window must be active first, since key focus
// goes to the active window. Settings are checked once per pane, the tag editor once as a whole.
void activate(QWidget* window) {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, 2000));
}

TEST(KeyboardPassTest, TabReachesEveryControlOfEachSettingsPane) {
    test::ScopedLanguage english("en");
    test::ShellFixture shell;
    shell.launch();
    QWidget* settings = shell.app->windows().open("settings");
    ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
    auto* tabs = settings->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    for (int pane = 0; pane < tabs->count(); ++pane) {
        // The tab bar stays visible while the pages change, so focus is not left on a control of
        // the pane being hidden.
        tabs->tabBar()->setFocus(Qt::TabFocusReason);
        tabs->setCurrentIndex(pane);
        test::expectEveryControlAndOnlyControls(settings, tabs->tabText(pane).toStdString());
    }
}

TEST(KeyboardPassTest, TabReachesEveryControlOfTheTagEditor) {
    test::ScopedLanguage english("en");
    test::ShellFixture shell;
    QWidget* main = shell.launch();
    Track track;
    track.id = 1;
    // The test writes no file at this path; the track exists only in memory.
    track.path = test::makeTempDir("album") + "/01.flac";
    track.title = "One";
    TagSheets::open(TagSheet::editor, Album("a", "Sea", "Ana", 1999, {track}), main, nullptr);
    // Starts null, so the assertion after the loop fails if no dialog under the main window has
    // the sheet's object name.
    QPointer<QDialog> editor;
    for (QDialog* d : main->findChildren<QDialog*>())
        if (d->objectName() == "TagEditorSheet") editor = d;
    ASSERT_TRUE(editor);
    activate(editor);
    test::expectEveryControlAndOnlyControls(editor, "tag editor");
    editor->close();
}

}  // namespace
}  // namespace quavel
