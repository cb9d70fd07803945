// The manual names menu items by their path and shortcuts by their keys; each
// must exist in the running program, in both languages: every path leads
// through the menu bar's menus to an item, a shortcut written after a path is
// that item's, and every other shortcut the manual names (in its texts and
// its key table) is answered by a menu command or by the main window.

#include <gtest/gtest.h>

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QShortcut>
#include <QTest>

#include "App/AppCommands.h"
#include "App/AppDelegate.h"
#include "App/PlayerLink.h"
#include "App/QuavelApp.h"
#include "App/WindowRegistry.h"
#include "AppFakes.h"
#include "Player/PlayerHarness.h"
#include "Records/Loc.h"
#include "UI/Manual/ManualModel.h"
#include "UI/Manual/ManualText.h"
#include "UI/Pages/AlbumTrackList.h"
#include "support/ScopedLanguage.h"

namespace quavel {
namespace {

QString bare(QString title) { return title.remove(QLatin1Char('&')); }

// "Ctrl+Mayús+R", "Ctrl+Intro" or a key cap's "Ctrl ⇧ R" as a key sequence.
QKeySequence keys(const std::string& written) {
    QString s = QString::fromStdString(written).trimmed();
    QStringList parts = s.contains(QLatin1Char(' ')) ? s.split(QLatin1Char(' '), Qt::SkipEmptyParts)
                                                     : s.split(QLatin1Char('+'), Qt::KeepEmptyParts);
    // "Ctrl++" would split into an empty last part; no shortcut of ours uses it.
    for (QString& p : parts) {
        static const std::pair<const char*, const char*> names[] = {
            {"Mayús", "Shift"}, {"⇧", "Shift"}, {"Intro", "Return"}, {"Enter", "Return"}, {"↩", "Return"},
            {"→", "Right"},     {"←", "Left"},  {"Espacio", "Space"}, {"Supr", "Delete"}, {"⌫", "Backspace"}};
        for (const auto& [from, to] : names)
            if (p == QString::fromUtf8(from)) p = QString::fromLatin1(to);
    }
    return QKeySequence::fromString(parts.join(QLatin1Char('+')), QKeySequence::PortableText);
}

// The shortcuts written in a running text ("… (Ctrl+Mayús+R)", "F1").
std::vector<std::string> shortcutsIn(const std::string& text) {
    static const QRegularExpression pattern(QString::fromUtf8(
        "(?:(?:Ctrl|Alt|Mayús|Shift)\\+)+(?:Intro|Enter|F\\d{1,2}|→|←|[A-Z0-9.,?])|(?<![\\w+])F1\\b"));
    std::vector<std::string> out;
    auto it = pattern.globalMatch(QString::fromStdString(text));
    while (it.hasNext()) out.push_back(it.next().captured().toStdString());
    return out;
}

// Keys answered by code of their own rather than by an action: the space bar
// (the application's filter), Escape closing a secondary window (CloseKeys),
// Enter on a list's row (the lists' activation), Delete or Backspace in a
// playlist (its list) and the heart key on an album's track list (that list).
// The menus' Alt+letter is checked on the menu bar.
const QKeySequence kHandled[] = {QKeySequence(Qt::Key_Space),  QKeySequence(Qt::Key_Escape),
                                 QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Delete),
                                 QKeySequence(Qt::Key_Backspace), QKeySequence(AlbumTrackList::kFavoriteKey)};

// The media keys are told in the tip under the table, not as key caps.
bool isMediaKey(const QKeySequence& k) {
    const Qt::Key key = k[0].key();
    return key == Qt::Key_Back || key == Qt::Key_Forward || (key >= Qt::Key_MediaPlay && key <= Qt::Key_MediaLast);
}

// Every key the running program answers: its menus' shortcuts, the actions
// and shortcuts of its windows (the main window and a secondary one), and
// the keys handled in code.
std::vector<QKeySequence> answeredKeys(const std::vector<QMenu*>& menus, const std::vector<QWidget*>& windows) {
    std::vector<QKeySequence> out;
    const auto add = [&out](const QKeySequence& k) {
        if (!k.isEmpty() && !isMediaKey(k) && std::find(out.begin(), out.end(), k) == out.end()) out.push_back(k);
    };
    for (QMenu* menu : menus)
        for (QAction* a : menu->actions())
            for (const QKeySequence& k : a->shortcuts()) add(k);
    for (QWidget* window : windows) {
        QList<QAction*> actions = window->findChildren<QAction*>();
        actions += window->actions();
        for (QAction* a : actions)
            for (const QKeySequence& k : a->shortcuts()) add(k);
        for (QShortcut* s : window->findChildren<QShortcut*>()) add(s->key());
    }
    for (const QKeySequence& k : kHandled) add(k);
    return out;
}

// Whether every menu of the bar opens with Alt and an underlined letter.
bool menusHaveLetters(const QWidget* main) {
    const auto* bar = main->findChild<QMenuBar*>();
    if (!bar || bar->actions().isEmpty()) return false;
    for (const QAction* a : bar->actions())
        if (!a->text().contains(QLatin1Char('&'))) return false;
    return true;
}

struct Texts {
    std::vector<std::string> running;  // titles and texts
    std::vector<std::string> captions; // key table
};

Texts textsOf(const std::vector<MChapter>& chapters) {
    Texts out;
    for (const MChapter& c : chapters) {
        out.running.push_back(c.title);
        for (const MBlock& b : c.blocks) {
            for (const std::string* s : {&b.text, &b.title})
                if (!s->empty()) out.running.push_back(*s);
            out.running.insert(out.running.end(), b.steps.begin(), b.steps.end());
            for (const auto& [caption, description] : b.keys) {
                out.captions.push_back(caption);
                out.running.push_back(description);
            }
        }
    }
    return out;
}

TEST(ManualCommands, EveryMenuPathAndShortcutTheManualNamesExists) {
    for (const char* language : {"es", "en"}) {
        SCOPED_TRACE(language);
        test::ScopedLanguage scoped(language);
        // A real player, so the main window has its now-playing bar and the bar's keys.
        test::PlayerHarness harness;
        Player& player = harness.start();
        PlayerLink link(player);
        test::ShellFixture shell(&link);
        QWidget* main = shell.launch();
        ASSERT_NE(main, nullptr);
        AppCommands& commands = shell.app->commands();
        const std::vector<QMenu*> menus{commands.appMenu(), commands.fileMenu(), commands.playbackMenu(),
                                        commands.viewMenu(), commands.helpMenu()};
        // Every key the program answers: the menu commands, the windows' own and the handled ones.
        const std::vector<QKeySequence> known = answeredKeys(menus, {main});
        const auto isKnown = [&](const QKeySequence& k) { return std::find(known.begin(), known.end(), k) != known.end(); };

        // The item a path leads to through the menus, or null.
        const auto find = [&menus](const ManualText::MenuPath& path) -> QAction* {
            if (path.levels.size() < 2) return nullptr;
            QMenu* menu = nullptr;
            for (QMenu* m : menus)
                if (bare(m->title()).toStdString() == path.levels[0]) menu = m;
            QAction* item = nullptr;
            for (size_t level = 1; menu && level < path.levels.size(); ++level) {
                item = nullptr;
                for (QAction* a : menu->actions())
                    if (!a->isSeparator() && bare(a->text()).toStdString() == path.levels[level]) item = a;
                menu = item ? item->menu() : nullptr;
                if (!menu && level + 1 < path.levels.size()) return nullptr;
            }
            return item;
        };

        std::string error;
        const Texts texts = textsOf(Manual::load(&error));
        ASSERT_FALSE(texts.running.empty()) << error;
        int paths = 0;
        int shortcuts = 0;
        bool spaceChecked = false;
        for (const std::string& text : texts.running) {
            for (const ManualText::MenuPath& path : ManualText::menuPaths(text)) {
                ++paths;
                QAction* item = find(path);
                if (!item) {
                    ADD_FAILURE() << "no menu item for: " << text;
                    continue;
                }
                if (!path.shortcut.empty()) {
                    ++shortcuts;
                    EXPECT_TRUE(item->shortcuts().contains(keys(path.shortcut)))
                        << path.shortcut << " is not the shortcut of: " << text;
                }
            }
            for (const std::string& written : shortcutsIn(ManualText::plain(text))) {
                ++shortcuts;
                const QKeySequence k = keys(written);
                EXPECT_FALSE(k.isEmpty()) << written;
                EXPECT_TRUE(isKnown(k)) << "nothing answers " << written << " named in: " << text;
            }
        }
        for (const std::string& caption : texts.captions) {
            ++shortcuts;
            if (caption == Loc::translate("Alt letra")) {
                EXPECT_TRUE(menusHaveLetters(main));
                continue;
            }
            const QKeySequence k = keys(caption);
            if (k == QKeySequence(Qt::Key_Space)) {
                // The space bar is the main window's play key, outside text fields.
                EXPECT_TRUE(AppDelegate::isPlayPauseSpace(Qt::Key_Space, Qt::NoModifier, main));
                spaceChecked = true;
                continue;
            }
            EXPECT_TRUE(isKnown(k)) << "nothing answers the key cap " << caption;
        }
        EXPECT_TRUE(spaceChecked || texts.captions.empty());
        EXPECT_GT(paths, 0);
        EXPECT_GT(shortcuts, 0);
    }
}

// The other way round: every key the program answers is in the manual's key
// table (as a key cap or named in a row's text), so a new key cannot come in
// unwritten.
TEST(ManualCommands, TheKeyTableListsEveryKeyTheProgramAnswers) {
    for (const char* language : {"es", "en"}) {
        SCOPED_TRACE(language);
        test::ScopedLanguage scoped(language);
        test::PlayerHarness harness;
        Player& player = harness.start();
        PlayerLink link(player);
        test::ShellFixture shell(&link);
        QWidget* main = shell.launch();
        ASSERT_NE(main, nullptr);
        QWidget* secondary = shell.app->windows().open("settings");
        ASSERT_NE(secondary, nullptr);
        AppCommands& commands = shell.app->commands();
        const std::vector<QKeySequence> answered =
            answeredKeys({commands.appMenu(), commands.fileMenu(), commands.playbackMenu(), commands.viewMenu(),
                          commands.helpMenu()},
                         {main, secondary});
        ASSERT_GT(answered.size(), 20u);

        std::string error;
        std::vector<QKeySequence> written;
        bool letters = false;
        for (const MChapter& c : Manual::load(&error))
            for (const MBlock& b : c.blocks)
                for (const auto& [caption, description] : b.keys) {
                    if (caption == Loc::translate("Alt letra")) letters = true;
                    else written.push_back(keys(caption));
                    for (const std::string& more : shortcutsIn(ManualText::plain(description))) written.push_back(keys(more));
                }
        ASSERT_FALSE(written.empty()) << error;
        for (const QKeySequence& k : answered)
            EXPECT_NE(std::find(written.begin(), written.end(), k), written.end())
                << k.toString().toStdString() << " is answered but not in the key table";
        EXPECT_EQ(letters, menusHaveLetters(main)) << "the menus' Alt+letter and the table's row go together";
    }
}

}  // namespace
}  // namespace quavel
