// The manual names menu items by their path and shortcuts by their keys; each
// must exist in the running program, in both languages: every path leads
// through the menu bar's menus to an item, a shortcut written after a path is
// that item's, and every other shortcut the manual names (in its texts and
// its key table) is answered by a menu command or by the main window.

#include <gtest/gtest.h>

#include <QAction>
#include <QKeySequence>
#include <QMenu>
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
#include "UI/Manual/ManualModel.h"
#include "UI/Manual/ManualText.h"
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
            {"→", "Right"},     {"←", "Left"},  {"Espacio", "Space"}};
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
        // Every key the program answers: the menu commands and the main window's own.
        std::vector<QKeySequence> known;
        for (QMenu* menu : menus)
            for (QAction* a : menu->actions())
                for (const QKeySequence& k : a->shortcuts()) known.push_back(k);
        for (QShortcut* s : main->findChildren<QShortcut*>()) known.push_back(s->key());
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

}  // namespace
}  // namespace quavel
