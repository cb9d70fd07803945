/*
 * Checks the visuals menu against a settings file of its own. With nothing stored the menu marks
 * its defaults, triggering an action writes the choice to the settings, and a value stored from
 * outside is read when the menu is about to show. The single test goes through these steps in
 * order, each starting from the settings the one before left.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "Platform/Settings.h"
#include "UI/Meters/VisualsMenuItems.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

QStringList checked(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions())
        if (a->isChecked()) out << a->text();
    return out;
}

TEST(VisualsMenuItemsTest, ShowsDefaultsAndWritesChoices) {
    test::ScopedLanguage spanish("es");
    Settings settings(test::makeTempDir("visuals") + "/settings.json");
    QMenu menu;
    VisualsMenuItems items(&menu, settings);

    QStringList themes;
    for (QAction* a : items.themeMenu()->actions()) themes << a->text();
    EXPECT_EQ(themes, (QStringList{"Verde clásico", "Ámbar", "Marfil", "Azul nocturno"}));
    EXPECT_EQ(items.referenceMenu()->actions().size(), 6);
    EXPECT_EQ(items.referenceMenu()->actions().front()->text(), "0 VU = −20 dBFS");
    // Nothing stored: green, −9 dBFS, both switches on.
    EXPECT_EQ(checked(items.themeMenu()), QStringList{"Verde clásico"});
    EXPECT_EQ(checked(items.referenceMenu()), QStringList{"0 VU = −9 dBFS"});
    EXPECT_TRUE(items.spectrumAction()->isChecked());
    EXPECT_TRUE(items.cassetteAction()->isChecked());

    items.themeMenu()->actions()[1]->trigger();
    items.referenceMenu()->actions()[0]->trigger();
    items.spectrumAction()->trigger();
    EXPECT_EQ(settings.string("vuTheme"), "amber");
    // The theme is stored by name but the reference as a number: the first entry, "0 VU = −20
    // dBFS", gives -20.0.
    EXPECT_EQ(settings.number("vuRef"), -20.0);
    EXPECT_EQ(settings.boolean("showSpectrum"), false);
    // A switch nobody touched stays unstored, so reading the default must not write it.
    EXPECT_FALSE(settings.value("showCassette").has_value());

    // A stored text that names no theme marks none.
    settings.set("vuTheme", "Amber");
    // The signal stands in for opening the menu, which would wait for the user; the marks are
    // refreshed on it.
    emit menu.aboutToShow();
    EXPECT_TRUE(checked(items.themeMenu()).isEmpty());

    // Menu order: the two pickers, a divider, the two switches.
    const auto actions = menu.actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0]->menu(), items.themeMenu());
    EXPECT_EQ(actions[1]->menu(), items.referenceMenu());
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[3], items.spectrumAction());
    EXPECT_EQ(actions[4], items.cassetteAction());
}

}  // namespace
}  // namespace quavel
