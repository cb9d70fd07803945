#pragma once
// The main window's content, assembled from named parts: the toolbar (search,
// scan progress, inspector switch), the sidebar, the section page with its own
// stack of pushed pages and the unavailable-folders banner above root pages,
// the inspector column, the two drawers, the now-playing bar's place and the
// error banner floating over everything. It routes the navigation requests,
// shows the first-run screen while there is no music folder and no other
// computer's library, and asks for the credits crawl 45 s after it is made.
// The section page is built again only when the selection, the search text,
// the library or a navigation request change it; the player's per-tick status
// never reaches it. A search typed over a page it does not narrow (home, a
// playlist, a pushed page) shows what it finds: the tracks, or the section
// under the pushed page. Main thread.

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Records/AppNav.h"
#include "Records/DrawerTab.h"
#include "UI/Kit/StateBox.h"
#include "UI/Pages/PageContext.h"
#include "UI/Shell/NavValue.h"
#include "UI/Shell/OnboardingView.h"

class QAction;
class QLineEdit;
class QStackedWidget;
class QToolBar;
class QLabel;
class QVBoxLayout;

namespace quavel {

class ArtistPortraits;
class Clock;
class CreditIndex;
class Debounce;
class ErrorBanner;
class Library;
class FoldersBanner;
class MusicInfoService;
class NowPlayingBar;
class Player;
class PlaylistStore;
class Radio;
class Settings;
class ShellLibrary;
class Sidebar;

class ContentView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCrawlDelaySeconds = 45.0;
    // What the information drawer leaves of the split view's height, at least.
    static constexpr int kSplitKept = 160;

    struct Models {
        ShellLibrary* library = nullptr;  // null: an empty library
        // The library model the section pages show; null: placeholders stand in.
        Library* music = nullptr;
        Player* player = nullptr;         // null: no error banner, no output shown
        Radio* radio = nullptr;           // the queue's radio switch; null: none
        // Asks for music folders (the first-run screen); empty: the button does nothing.
        OnboardingView::ChooseFolders chooseFolders;
        AppNav* nav = nullptr;            // null: AppNav::shared()
        Settings* settings = nullptr;     // null: Settings::shared()
        const Clock* clock = nullptr;     // null: the system clock
        // Starts the credits crawl (ignored while one runs); empty: none.
        std::function<void()> crawlCredits;
        // Opens (or brings forward) a window by its identifier; empty: nothing opens.
        std::function<void(const std::string& id)> openWindow;
        PlaylistStore* playlists = nullptr;  // null: PlaylistStore::shared()
        MusicInfoService* info = nullptr;    // the album and artist pages' sheets; null: the shared service
        CreditIndex* credits = nullptr;      // null: CreditIndex::shared()
        ArtistPortraits* portraits = nullptr;  // the album and artist pages' portraits; null: the shared ones
    };

    explicit ContentView(Models models, QWidget* parent = nullptr);
    ~ContentView() override;

    // The window's toolbar; the main window places it.
    QToolBar* toolBar() const { return toolBar_; }

    StateBox<std::optional<SidebarItem>>& selection() { return selection_; }
    StateBox<std::string>& search() { return search_; }
    // The toolbar's search field (Ctrl+F focuses it, Escape clears it).
    QLineEdit* searchField() const { return searchField_; }
    StateBox<bool>& showInspector() { return showInspector_; }
    StateBox<InspectorTab>& inspectorTab() { return inspectorTab_; }
    StateBox<std::vector<NavValue>>& path() { return path_; }
    // The information drawer's tab; none while the drawer is closed (and absent).
    StateBox<std::optional<DrawerTab>>& drawer() { return drawer_; }

    // Pushes a page on the section page's stack.
    void push(NavValue value);
    // Goes back one page: the page under the top one, or the section's root
    // page. Alt+Left, the mouse's back button and the toolbar's back button do
    // it; clicking the selected sidebar row goes back to the root at once.
    void back();
    // What the detail column shows: the top page's name.
    QString pageTitle() const;
    bool showsOnboarding() const;
    // What a pushed page on top shows ("AlbumDetailView", "ArtistPage",
    // "GenreAlbumsView"); empty while the root page is shown.
    QString pageKind() const;
    // How many times the root page was built.
    int pageBuilds() const { return pageBuilds_; }
    // How many pushed pages were built.
    int pushedBuilds() const { return pushedBuilds_; }

    Sidebar& sidebar() const { return *sidebar_; }
    ErrorBanner* errorBanner() const { return errorBanner_; }
    FoldersBanner* foldersBanner() const { return foldersBanner_; }
    QWidget* page() const { return page_; }
    // The page on screen: the top pushed page, else the root page.
    QWidget* shownPage() const;
    QWidget* inspector() const { return inspector_; }
    QWidget* vuDrawer() const { return vuDrawer_; }
    QWidget* infoDrawer() const { return infoDrawer_; }
    // The now-playing bar; null without a player.
    NowPlayingBar* nowPlayingBar() const { return nowPlayingBar_; }
    // Runs the crawl when its delay has passed (for callers driving a manual clock).
    bool crawlIfDue();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Tab goes through the page after the sidebar and before the inspector,
    // as they read, however late the page's parts were made.
    bool focusNextPrevChild(bool next) override;

private:
    void buildToolBar();
    void followSearch();
    void buildPage();
    QWidget* makeSectionPage(const SidebarItem& item);
    // What the pages read and call (requires the library model and the player).
    PageContext pageContext();
    void showPath();
    QWidget* makePushedPage(const NavValue& value);
    void openAlbum();
    void request();
    void followLibrary();
    void followSettings();
    void followDrawer();
    // Gives the information drawer the height the split view and the bars below leave.
    void boundDrawer();
    bool wantsOnboarding() const;
    void crawl();

    Models models_;
    AppNav& nav_;
    Settings& settings_;
    StateBox<std::optional<SidebarItem>> selection_;
    StateBox<std::string> search_;
    StateBox<bool> showInspector_;
    StateBox<InspectorTab> inspectorTab_;
    StateBox<std::vector<NavValue>> path_;
    // The values of the pushed pages on the stack, bottom first.
    std::vector<NavValue> shown_;
    StateBox<std::optional<DrawerTab>> drawer_;
    std::unique_ptr<Debounce> crawl_;

    QToolBar* toolBar_ = nullptr;
    QAction* backButton_ = nullptr;
    QLineEdit* searchField_ = nullptr;
    QWidget* scanItem_ = nullptr;
    QLabel* scanText_ = nullptr;
    Sidebar* sidebar_ = nullptr;
    QWidget* split_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QWidget* root_ = nullptr;
    QVBoxLayout* rootLayout_ = nullptr;
    QWidget* page_ = nullptr;
    FoldersBanner* foldersBanner_ = nullptr;
    QWidget* inspector_ = nullptr;
    QWidget* infoDrawer_ = nullptr;
    QWidget* vuDrawer_ = nullptr;
    NowPlayingBar* nowPlayingBar_ = nullptr;
    ErrorBanner* errorBanner_ = nullptr;
    int pageBuilds_ = 0;
    int pushedBuilds_ = 0;
    bool onboarding_ = false;
};

}  // namespace quavel
