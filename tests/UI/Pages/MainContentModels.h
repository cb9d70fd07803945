#pragma once
// The main window's content over a pages harness's library and player and a
// page's online services: what the tests that open pages through the window share.

#include "PageServices.h"
#include "PagesHarness.h"
#include "UI/Kit/WindowFit.h"
#include "UI/Shell/ContentView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/ShellFakes.h"

namespace quavel::test {

inline ContentView::Models mainContentModels(PagesHarness& h, PageServices& services, FakeShellLibrary& shell,
                                             AppNav& nav) {
    shell.folderList = {h.music};
    ContentView::Models models;
    models.library = &shell;
    models.music = h.library.get();
    models.player = h.player;
    models.nav = &nav;
    models.settings = &h.settings;
    models.clock = &h.clock;
    models.info = &services.info;
    models.credits = &services.credits;
    models.portraits = &services.portraits;
    return models;
}

// The main window over a pages harness, opened at its default size and made
// active, as a user first sees it (with the inspector shown).
struct DefaultMainWindow {
    DefaultMainWindow(PagesHarness& h, AppNav& nav)
        : content(new ContentView(mainContentModels(h, services, shell, nav))), window(content) {
        WindowFit::open(&window, {1380, 860});
        window.show();
        window.activateWindow();
    }
    FakeShellLibrary shell;
    PageServices services;
    ContentView* content;  // the window's
    MainWindow window;
};

}  // namespace quavel::test
