/*
 * Assembles the settings tabs from the models it is given, leaving out a pane whose models are
 * missing. Built-in panes and those made by factories each add one entry to a symbol list kept in
 * step with the tabs, and that list lets the icons be redrawn by index when the appearance
 * changes.
 */
#include "UI/Settings/SettingsView.h"

#include <QTabBar>

#include <algorithm>

#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"
#include "UI/Kit/ThemeNotifier.h"
#include "UI/Settings/AppearancePane.h"
#include "UI/Settings/DsdPane.h"
#include "UI/Settings/InfoPane.h"
#include "UI/Settings/OutputPane.h"
#include "UI/Settings/PlaybackPane.h"
#include "UI/Shell/ShellText.h"

namespace quavel {

SettingsView::SettingsView(Models models, QWidget* parent) : QTabWidget(parent) {
    setDocumentMode(true);
    setUsesScrollButtons(false);
    addPane(new AppearancePane(models.settings, models.relaunch), loc("Apariencia"), "circle.lefthalf.filled");
    if (Player* player = models.player) {
        addPane(new OutputPane(*player), loc("Salida"), "hifispeaker.2");
        // "DSD" reads the same in every language.
        addPane(new DsdPane(*player), QStringLiteral("DSD"), "waveform");
        // The pane takes references to these, so it is built only when each pointer is set.
        if (models.radio && models.queueStore && models.cache)
            addPane(new PlaybackPane({*player, *models.radio, *models.queueStore, *models.cache, models.settings}),
                    loc("Reproducción"), "play.circle");
    }
    if (Library* library = models.library)
        addPane(new LibraryPane({*library, models.chooseFolders, models.dataFolder, models.librarySource}),
                loc("Biblioteca"), "books.vertical");
    addPane(new InfoPane(models.settings, models.cachesDir), loc("Información"), "info.circle");
    for (ExtraPane& extra : models.extraPanes)
        if (extra.make)
            if (QWidget* pane = extra.make()) {
                // Recorded only once the factory has returned a pane: a symbol without a tab would
                // shift the icons of the tabs after it.
                symbols_.push_back(extra.symbol);
                addTab(pane, extra.label ? extra.label() : QString());
            }
    recolourIcons();
    connect(&ThemeNotifier::shared(), &ThemeNotifier::appearanceChanged, this, &SettingsView::recolourIcons);
}

QSize SettingsView::sizeHint() const {
    // The tab bar never scrolls: the window is as wide as all its tabs.
    const QMargins frame = contentsMargins();
    // With zero margins, tabs 700 wide give 700 × 420, and tabs 500 wide give 640 × 420.
    return {std::max(kWidth, tabBar()->sizeHint().width() + frame.left() + frame.right()), kHeight};
}

void SettingsView::addPane(QWidget* pane, const QString& label, const char* symbol) {
    symbols_.emplace_back(symbol);
    addTab(pane, label);
}

void SettingsView::recolourIcons() {
    for (int i = 0; i < count() && size_t(i) < symbols_.size(); ++i)
        setTabIcon(i, Symbols::icon(symbols_[size_t(i)], Theme::text(), 16));
}

}  // namespace quavel
