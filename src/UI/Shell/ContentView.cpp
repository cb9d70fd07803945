/*
 * Lays out the main window's content and decides which page it shows. The state lives in
 * observable boxes for the selection, search text, page path, inspector and drawer; controls and
 * pages write to a box, and the box's change signal runs the method that brings the widgets into
 * line. A stack holds the section page at the bottom and one page above it for each step of the
 * path. Changing the selection empties the path and rebuilds the section page, so a caller wanting
 * both must set the selection first. Library, settings and navigation signals feed the same
 * methods.
 */
#include "UI/Shell/ContentView.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include "Library/Library.h"
#include "Records/SmartList.h"
#include "Platform/Debounce.h"
#include "Platform/Clock.h"
#include "Platform/Settings.h"
#include "UI/Inspector/InfoDrawer.h"
#include "UI/Inspector/InspectorKeys.h"
#include "UI/Inspector/InspectorView.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/PlaceholderView.h"
#include "UI/Meters/VUDrawer.h"
#include "UI/Pages/AlbumPage.h"
#include "UI/Pages/ArtistPage.h"
#include "UI/Pages/LibraryPages.h"
#include "UI/PlayerViews/NowPlayingBar.h"
#include "UI/Playlists/PlaylistView.h"
#include "UI/Playlists/PlaylistsSidebarSection.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/TabChain.h"
#include "UI/Kit/Theme.h"
#include "UI/Shell/ErrorBanner.h"
#include "UI/Shell/FoldersBanner.h"
#include "UI/Shell/ShellLibrary.h"
#include "UI/Shell/ShellText.h"
#include "UI/Shell/Sidebar.h"
#include "UI/Tags/TagSheets.h"
#include "UI/Shell/ShellKeys.h"
#include "Info/InfoKeys.h"

namespace quavel {

namespace {

QString sectionTitle(const SidebarItem& item) {
    using K = SidebarItem::Kind;
    switch (item.kind()) {
        case K::home: return loc("Inicio");
        case K::albums: return loc("Álbumes");
        case K::artists: return loc("Artistas");
        case K::tracks: return loc("Pistas");
        // A smart item must carry its list, since the value is read without a check.
        case K::smart: return QString::fromStdString(smartListTitle(*item.smartList()));
        case K::playlist: return loc("Playlists");
        case K::duplicates: return loc("Duplicados");
        case K::rates: return loc("Frecuencias");
        case K::folders: return loc("Carpetas");
        case K::review: return loc("Por completar");
    }
    // Reached only by a kind outside the cases above; having no default lets the compiler warn
    // when a new kind is not handled.
    return {};
}

std::string sectionSymbol(const SidebarItem& item) {
    using K = SidebarItem::Kind;
    switch (item.kind()) {
        case K::home: return "house";
        case K::albums: return "square.grid.2x2";
        case K::artists: return "music.mic";
        case K::tracks: return "music.note.list";
        case K::smart: return std::string(smartListSymbol(*item.smartList()));
        case K::playlist: return "music.note.list";
        case K::duplicates: return "square.on.square";
        case K::rates: return "chart.bar.xaxis";
        case K::folders: return "folder";
        case K::review: return "wand.and.stars";
    }
    return "opticaldisc";
}

// A drawer's or a column's place until its own view is built.
QWidget* place(const QString& title, const std::string& symbol, QSize preferred, QWidget* parent) {
    auto* view = new PlaceholderView(title, symbol, preferred, parent);
    // The title doubles as the object name, which pageKind reports for a pushed page;
    // makePushedPage therefore replaces it with the page's type name.
    view->setObjectName(title);
    return view;
}

}  // namespace

// The parameter is moved into models_, so nav_ and settings_ are bound from the member and not
// from the emptied parameter. Members are initialised in declaration order, which means models_
// has to stay declared ahead of both.
ContentView::ContentView(Models models, QWidget* parent)
    : QWidget(parent),
      models_(std::move(models)),
      nav_(models_.nav ? *models_.nav : AppNav::shared()),
      settings_(models_.settings ? *models_.settings : Settings::shared()),
      selection_(SidebarItem(SidebarItem::Kind::home)),
      search_(std::string()),
      showInspector_(true),
      inspectorTab_(InspectorTab::signal),
      path_({}),
      drawer_(std::nullopt) {
    const Clock& clock = models_.clock ? *models_.clock : Clock::system();
    setAutoFillBackground(true);
    // Every part draws in the theme's colours, whatever the desktop's palette,
    // and takes the other appearance's when it changes.
    buildToolBar();
    toolBar_->setAutoFillBackground(true);
    const auto colour = [this] {
        const QPalette pal = Theme::palette(Theme::isDark());
        setPalette(pal);
        toolBar_->setPalette(pal);
    };
    colour();
    connect(&ThemeNotifier::shared(), &ThemeNotifier::appearanceChanged, this, colour);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split_ = split;
    split->setChildrenCollapsible(false);
    sidebar_ = new Sidebar(models_.library, selection_, split);
    split->addWidget(sidebar_);
    PlaylistsSidebarSection::Services playlists;
    playlists.store = models_.playlists;
    playlists.library = models_.music;
    // No pointer is kept: the sidebar is the section's parent and deletes it.
    new PlaylistsSidebarSection(*sidebar_, selection_, std::move(playlists), sidebar_);

    stack_ = new QStackedWidget(split);
    root_ = new QWidget(stack_);
    rootLayout_ = new QVBoxLayout(root_);
    rootLayout_->setContentsMargins(0, 0, 0, 0);
    rootLayout_->setSpacing(0);
    if (models_.library) {
        foldersBanner_ = new FoldersBanner(*models_.library, root_);
        rootLayout_->addWidget(foldersBanner_);
    }
    stack_->addWidget(root_);
    split->addWidget(stack_);

    if (models_.player) {
        InspectorView::Sources sources;
        sources.radio = models_.radio;
        sources.signal.outputs = {&settings_, nullptr, models_.openWindow};
        inspector_ = new InspectorView(*models_.player, inspectorTab_, std::move(sources), split);
    } else {
        // Stands in for the inspector so the splitter still has its third part, which the width
        // limits, stretch factors and visibility switch below rely on.
        inspector_ = place(loc("Ruta de señal"), "sidebar.trailing", QSize(352, 400), split);
    }
    inspector_->setMinimumWidth(320);
    inspector_->setMaximumWidth(460);
    split->addWidget(inspector_);
    split->setStretchFactor(0, 0);
    // Only the middle part stretches, so widening the window gives the room to the pages and
    // leaves the sidebar and inspector as the user set them.
    split->setStretchFactor(1, 1);
    split->setStretchFactor(2, 0);
    split->setSizes({220, 600, 352});
    column->addWidget(split, 1);

    // Under the split view, top to bottom: information drawer (made while a
    // tab is chosen), meters, now-playing bar.
    vuDrawer_ = new VUDrawer({models_.player, &settings_}, this);
    column->addWidget(vuDrawer_);
    if (models_.player) {
        NowPlayingBar::Host host{&showInspector_, &inspectorTab_, &drawer_, &settings_, models_.openWindow};
        nowPlayingBar_ = new NowPlayingBar(*models_.player, std::move(host), this);
        column->addWidget(nowPlayingBar_);
    }

    // Belongs to no layout; resizeEvent positions it over the content.
    if (models_.player) errorBanner_ = new ErrorBanner(*models_.player, this);

    // The path is emptied before the rebuild, so pages pushed over the old section are gone when
    // the new section page appears.
    connect(&selection_, &StateBoxSignals::changed, this, [this] {
        path_.set({});
        buildPage();
    });
    // A click on the row already selected changes no selection, so the handler above would not
    // run; this one brings the user back from a pushed page to the section.
    connect(sidebar_, &Sidebar::selectedRowClicked, this, [this] {
        if (!path_.value().empty()) path_.set({});
    });
    connect(&search_, &StateBoxSignals::changed, this, &ContentView::followSearch);
    connect(&path_, &StateBoxSignals::changed, this, &ContentView::showPath);
    connect(&drawer_, &StateBoxSignals::changed, this, &ContentView::followDrawer);
    connect(&showInspector_, &StateBoxSignals::changed, this,
            [this] { inspector_->setVisible(showInspector_.value()); });
    if (models_.library) connect(models_.library, &ShellLibrary::changed, this, &ContentView::followLibrary);
    if (models_.library)
        connect(models_.library, &ShellLibrary::changed, this, [this] {
            // The cast gives null both when no drawer is open and when a placeholder stands in for
            // it.
            if (auto* drawer = qobject_cast<InfoDrawer*>(infoDrawer_)) drawer->follow();
        });
    connect(&settings_, &Settings::changed, this, [this](const std::string& key) {
        if (ShellKeys::showVU.is(key)) followSettings();
    });
    connect(&nav_, &AppNav::openAlbumChanged, this, &ContentView::openAlbum);
    connect(&nav_, &AppNav::requestChanged, this, &ContentView::request);

    // The connections above report later changes only, so the starting state is applied by hand.
    // The page is built before pending requests are carried out, because those act on the
    // selection and path and expect a root page to be there.
    followSettings();
    followLibrary();
    buildPage();
    // Requests made while no main window was open are carried out first.
    openAlbum();
    request();

    // Made last, and armed only when there is a credits crawl to run. Closing the window before
    // the delay ends is handled in the destructor.
    crawl_ = std::make_unique<Debounce>(clock, kCrawlDelaySeconds, [this] { crawl(); });
    if (models_.crawlCredits) crawl_->arm();
}

// Both steps run in the destructor's body, while the members are still alive: crawl() reads
// settings_ and models_.
ContentView::~ContentView() {
    // The pages go first: the crawl tells its listeners as it starts, and a
    // page rebuilding itself inside a window being torn down would reparent
    // widgets of a dying window.
    delete stack_;
    // Closed before the delay ended: the crawl starts at once.
    if (crawl_) crawl_->fireNow();
}

void ContentView::buildToolBar() {
    toolBar_ = new QToolBar(this);
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    toolBar_->setObjectName(QStringLiteral("mainToolBar"));

    // Back one page: the window's own keys as on every desktop program with pages.
    backButton_ = toolBar_->addAction(loc("Atrás"));
    backButton_->setObjectName(QStringLiteral("back"));
    backButton_->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(Qt::Key_Back)});
    backButton_->setShortcutContext(Qt::WindowShortcut);
    backButton_->setToolTip(loc("Atrás") + QStringLiteral(" (") +
                            QKeySequence(Qt::ALT | Qt::Key_Left).toString(QKeySequence::NativeText) + QLatin1Char(')'));
    // The path starts empty, so there is nothing to go back to; showPath switches the button on
    // and off from then on.
    backButton_->setEnabled(false);
    connect(backButton_, &QAction::triggered, this, &ContentView::back);
    auto* spacer = new QWidget(toolBar_);
    // The expanding spacer pushes the items added after it to the right end of the toolbar.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolBar_->addWidget(spacer);

    scanItem_ = new QWidget(toolBar_);
    auto* scanRow = new QHBoxLayout(scanItem_);
    scanRow->setContentsMargins(0, 0, 8, 0);
    scanRow->setSpacing(6);
    auto* spinner = new QProgressBar(scanItem_);
    // An empty range makes the bar a busy indicator, as the scan reports a text and no fraction
    // done.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(32, 6);
    scanRow->addWidget(spinner);
    scanText_ = new QLabel(scanItem_);
    scanText_->setFont(Fonts::text(11));
    QPalette muted = scanText_->palette();
    muted.setColor(QPalette::WindowText, Theme::muted());
    scanText_->setPalette(muted);
    scanRow->addWidget(scanText_);
    // The name goes on the action returned by the toolbar, not on the widget. A toolbar shows and
    // hides an embedded widget through its action, and followLibrary finds that action by this
    // name.
    toolBar_->addWidget(scanItem_)->setObjectName(QStringLiteral("scanItem"));

    auto* inspectorButton = new QToolButton(toolBar_);
    inspectorButton->setText(loc("Ruta de señal"));
    backButton_->setIcon(Symbols::icon("chevron.left", ThemePalette::text, 16));
    inspectorButton->setIcon(Symbols::icon("sidebar.trailing", ThemePalette::text, 16));
    inspectorButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    inspectorButton->setToolTip(loc("Mostrar ruta de señal, DSP y cola"));
    connect(inspectorButton, &QToolButton::clicked, this, [this] { showInspector_.set(!showInspector_.value()); });
    toolBar_->addWidget(inspectorButton);

    searchField_ = new QLineEdit(toolBar_);
    searchField_->setPlaceholderText(loc("Buscar artista, álbum, pista…"));
    searchField_->setClearButtonEnabled(true);
    searchField_->setFixedWidth(240);
    // The field and the box update each other. Comparing before writing, here and in the handler
    // below, ends the round trip after one pass and spares the cursor the jump that setText would
    // cause while typing.
    connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (search_.value() != text.toStdString()) search_.set(text.toStdString());
    });
    connect(&search_, &StateBoxSignals::changed, this, [this] {
        const QString text = QString::fromStdString(search_.value());
        if (searchField_->text() != text) searchField_->setText(text);
    });
    toolBar_->addWidget(searchField_);
    // Ctrl+F puts the cursor in the search field from anywhere in the window;
    // Escape there clears the search.
    auto* find = new QAction(this);
    find->setShortcut(QKeySequence::Find);
    find->setShortcutContext(Qt::WindowShortcut);
    connect(find, &QAction::triggered, this, [this] {
        searchField_->setFocus(Qt::ShortcutFocusReason);
        searchField_->selectAll();
    });
    addAction(find);
    auto* clear = new QAction(searchField_);
    clear->setShortcut(QKeySequence(Qt::Key_Escape));
    // Active only while the field itself has the focus, so Escape keeps its other uses elsewhere
    // in the window.
    clear->setShortcutContext(Qt::WidgetShortcut);
    connect(clear, &QAction::triggered, searchField_, &QLineEdit::clear);
    searchField_->addAction(clear);
}

void ContentView::followSearch() {
    // The search looks through the library from every page: a section the
    // text does not narrow gives way to the tracks, and a page opened over a
    // section gives way to the section it narrows.
    if (!search_.value().empty()) {
        // No selection counts as the home section, as it does in buildPage.
        const SidebarItem item = selection_.value().value_or(SidebarItem(SidebarItem::Kind::home));
        if (!LibraryPages::searches(item)) {
            selection_.set(SidebarItem(SidebarItem::Kind::tracks));  // which rebuilds the page
            // The selection handler has already emptied the path and rebuilt the page with the new
            // text; going on would build it a second time.
            return;
        }
        if (!path_.value().empty()) path_.set({});
    }
    // Also runs when the text has been cleared, which brings back the unfiltered section. An open
    // path is left alone in that case.
    buildPage();
}

// Pages are replaced while the window lives and new widgets join the end of the focus chain, so
// the order is put right just before each Tab or Shift+Tab move.
bool ContentView::focusNextPrevChild(bool next) {
    TabChain::placeAfter(*sidebar_, *stack_);
    return QWidget::focusNextPrevChild(next);
}

bool ContentView::wantsOnboarding() const {
    // Another computer's library counts as having music.
    if (!models_.library) return true;
    // A local library with no folders asks for onboarding; a remote one does not, even though its
    // folder list may be empty.
    return models_.library->folders().empty() && !models_.library->remoteName();
}

// Replaces the page at the bottom of the stack and leaves pushed pages as they are. The onboarding
// answer is stored so that followLibrary can tell when it has changed. With onboarding wanted, a
// missing library gives a placeholder; otherwise the selected section is built with the current
// search text.
void ContentView::buildPage() {
    ++pageBuilds_;
    onboarding_ = wantsOnboarding();
    QWidget* next = nullptr;
    if (onboarding_ && models_.library)
        next = new OnboardingView(*models_.library, models_.player, models_.chooseFolders, root_);
    else if (onboarding_)
        next = place(QStringLiteral("Quavel"), "opticaldisc", QSize(600, 400), root_);
    else
        next = makeSectionPage(selection_.value().value_or(SidebarItem(SidebarItem::Kind::home)));
    if (page_) {
        // The old page may be running the handler that got us here (the folder button).
        rootLayout_->removeWidget(page_);
        page_->hide();
        // Deletion waits for the event loop, and hiding keeps the old page from showing next to
        // the new one until then.
        page_->deleteLater();
    }
    page_ = next;
    rootLayout_->addWidget(page_, 1);
}

// Real pages need both the music library and the player. Playlists are handled first, and a
// section for which LibraryPages::make returns null falls through to the placeholder.
QWidget* ContentView::makeSectionPage(const SidebarItem& item) {
    if (models_.music && models_.player) {
        const PageContext context = pageContext();
        if (item.kind() == SidebarItem::Kind::playlist) return new PlaylistView(context, *item.playlistId(), root_);
        if (QWidget* page = LibraryPages::make(item, context, search_.value(), root_)) return page;
    }
    // Each section's own page replaces its place as it is built.
    return place(sectionTitle(item), sectionSymbol(item), QSize(600, 400), root_);
}

// Gathers what a page needs into one value. The pointers are borrowed from models_ and from this
// view, and navigate captures this view, so a page must not use its context after the view is
// gone.
PageContext ContentView::pageContext() {
    PageContext context;
    context.library = models_.music;
    context.player = models_.player;
    context.settings = &settings_;
    context.nav = &nav_;
    context.chooseFolders = models_.chooseFolders;
    context.navigate = [this](NavValue value) { push(std::move(value)); };
    context.actions.playlists = models_.playlists;
    context.info = models_.info;
    context.credits = models_.credits;
    context.portraits = models_.portraits;
    context.clock = models_.clock;
    // Captures the library pointer by value, so this callback does not depend on the view.
    context.openTagSheet = [lib = models_.music](TagSheet s, const Album& a, QWidget* page) { TagSheets::open(s, a, page, lib); };
    return context;
}

// Works on a copy and sets it whole, since it is the box's change signal that makes showPath build
// the new page.
void ContentView::push(NavValue value) {
    auto next = path_.value();
    next.push_back(std::move(value));
    path_.set(std::move(next));
}

void ContentView::back() {
    auto path = path_.value();
    // The mouse's back button calls this whatever the state of the toolbar button, so an empty
    // path has to be accepted.
    if (path.empty()) return;
    path.pop_back();
    path_.set(std::move(path));
}

// Brings the stack into line with the path by keeping their common beginning. With A, B, C shown
// and a new path of A, D, one page is kept, the stack shrinks from four widgets to two (the root
// and A), and D is built on top.
void ContentView::showPath() {
    // The pages the new path shares with the shown one stay as they are (a
    // page gone back to keeps its place); the others are built anew.
    const std::vector<NavValue>& path = path_.value();
    size_t kept = 0;
    while (kept < shown_.size() && kept < path.size() && shown_[kept] == path[kept]) ++kept;
    // The extra one is the root page at index 0, which is never removed here.
    while (stack_->count() > int(kept) + 1) {
        QWidget* top = stack_->widget(stack_->count() - 1);
        stack_->removeWidget(top);
        // Deleted later because the page may be the one whose handler changed the path.
        top->deleteLater();
    }
    for (size_t i = kept; i < path.size(); ++i) {
        stack_->addWidget(makePushedPage(path[i]));
        ++pushedBuilds_;
    }
    // Remembered for the next comparison; it must match the pages above the root one for one.
    shown_ = path;
    stack_->setCurrentIndex(stack_->count() - 1);
    backButton_->setEnabled(!path.empty());
}

// Picks the page by the type held in the value: an album, an artist, a credited person, or in the
// last branch a genre. Without the library or the player, each becomes a placeholder with the same
// object name its page type stands for, so pageKind can still tell them apart.
QWidget* ContentView::makePushedPage(const NavValue& value) {
    // Each page replaces its place as it is built; the place is named after
    // the page it stands for.
    auto pushed = [this](const std::string& title, const std::string& symbol, const char* page) {
        QWidget* view = place(QString::fromStdString(title), symbol, QSize(600, 400), stack_);
        view->setObjectName(QString::fromLatin1(page));
        return view;
    };
    return std::visit(
        [&](const auto& v) -> QWidget* {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, Album>) {
                if (!models_.music || !models_.player) return pushed(v.title(), "opticaldisc", "AlbumDetailView");
                return new AlbumPage(pageContext(), v, stack_);
            } else if constexpr (std::is_same_v<V, ArtistRef>) {
                if (models_.music && models_.player) return new ArtistPage(pageContext(), v.name, std::nullopt, stack_);
                return pushed(v.name, "music.mic", "ArtistPage");
            } else if constexpr (std::is_same_v<V, CreditRef>) {
                // The credited person's page, looked up by identifier when there is one.
                if (models_.music && models_.player) return new ArtistPage(pageContext(), v.name, v.mbid, stack_);
                QWidget* view = pushed(v.name, "music.mic", "ArtistPage");
                // Keeps the identifier readable on the placeholder, which has no member for it.
                if (v.mbid) view->setProperty("mbid", QString::fromStdString(*v.mbid));
                return view;
            } else {
                if (!models_.music || !models_.player) return pushed(v.name, "square.grid.2x2", "GenreAlbumsView");
                QWidget* view = LibraryPages::genre(v.name, pageContext(), stack_);
                view->setObjectName(QStringLiteral("GenreAlbumsView"));
                return view;
            }
        },
        value);
}

// The root is only a container, so the section page inside it is returned in its place.
QWidget* ContentView::shownPage() const {
    QWidget* shown = stack_->currentWidget();
    return shown == root_ ? page_ : shown;
}

// Empty while the section page is showing; otherwise the object name of the pushed page.
QString ContentView::pageKind() const {
    QWidget* shown = stack_->currentWidget();
    return shown == root_ ? QString() : shown->objectName();
}

QString ContentView::pageTitle() const {
    QWidget* shown = shownPage();
    if (auto* placeholder = qobject_cast<PlaceholderView*>(shown)) return placeholder->title();
    // The album and artist pages name what they show.
    if (shown && !shown->windowTitle().isEmpty()) return shown->windowTitle();
    // Last resort for a page that is no placeholder and has set no window title.
    return shown ? shown->objectName() : QString();
}

bool ContentView::showsOnboarding() const { return onboarding_ && stack_->currentWidget() == root_; }

void ContentView::openAlbum() {
    auto album = nav_.openAlbum();
    if (!album) return;
    // Cleared before anything else changes, so the request is carried out once: a repeated call
    // finds no album and returns.
    nav_.setOpenAlbum(std::nullopt);
    if (!(selection_.value() == SidebarItem(SidebarItem::Kind::albums)))
        selection_.set(SidebarItem(SidebarItem::Kind::albums));
    // After the selection change has emptied the path, so the album page stays.
    QTimer::singleShot(0, this, [this, album = *album] { path_.set({album}); });
}

void ContentView::request() {
    auto item = nav_.request();
    if (!item) return;
    selection_.set(*item);
    // Emptied here as well, so a request for the section already selected also leaves the pages
    // pushed over it.
    path_.set({});
    nav_.setRequest(std::nullopt);
}

// Library signals can be frequent during a scan, so the page is rebuilt only when the need for
// onboarding flips, for example when the first folder is added. Other changes touch only the scan
// indicator.
void ContentView::followLibrary() {
    const bool scanning = models_.library && models_.library->isScanning();
    if (auto* action = toolBar_->findChild<QAction*>(QStringLiteral("scanItem"))) action->setVisible(scanning);
    if (scanning) scanText_->setText(QString::fromStdString(models_.library->scanStatus()));
    if (wantsOnboarding() != onboarding_) buildPage();
}

// Makes the drawer when a tab is chosen and deletes it when none is. A real drawer is kept across
// tabs, whereas a placeholder shows a single tab's title and is rebuilt for each.
void ContentView::followDrawer() {
    const auto tab = drawer_.value();
    // The drawer follows a change of tab itself; it is made when it opens.
    if (tab && qobject_cast<InfoDrawer*>(infoDrawer_)) return;
    delete infoDrawer_;
    infoDrawer_ = nullptr;
    if (!tab) return;
    if (models_.player) {
        DrawerSources sources;
        sources.nav = &nav_;
        // The albums are fetched at each call, so the drawer reads the library's current list.
        // Without a library the function stays empty.
        if (Library* music = models_.music)
            sources.albums = [music]() -> const std::vector<Album>& { return music->albums(); };
        infoDrawer_ = new InfoDrawer(*models_.player, drawer_, settings_, std::move(sources), this);
    } else {
        // The drawer keeps its own height in the settings.
        const int height = int(InspectorKeys::infoDrawerHeight.read(settings_));
        infoDrawer_ = place(loc(std::string(rawValue(*tab)).c_str()), "info.circle", QSize(600, height), this);
        infoDrawer_->setFixedHeight(height);
    }
    // Right under the split view.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, infoDrawer_);
    boundDrawer();
    infoDrawer_->show();
}

// Gives the drawer the height left after its neighbours have theirs. In a window 900 high, with
// 300 kept for the splitter, 120 for the meters and 80 for the bar, the room is 400. A closed
// drawer or a placeholder is skipped.
void ContentView::boundDrawer() {
    auto* drawer = qobject_cast<InfoDrawer*>(infoDrawer_);
    if (!drawer) return;
    // The meters and the now-playing bar keep their heights, the split view its least.
    int kept = std::max(split_->minimumSizeHint().height(), kSplitKept);
    // isHidden is true only for a widget hidden on purpose, so the meters are counted even before
    // the window is first shown.
    if (!vuDrawer_->isHidden()) kept += vuDrawer_->minimumHeight();
    if (nowPlayingBar_) kept += nowPlayingBar_->minimumHeight();
    drawer->setRoom(height() - kept);
}

void ContentView::followSettings() {
    vuDrawer_->setVisible(ShellKeys::showVU.read(settings_));
    // Showing or hiding the meters changes the room left for the drawer.
    boundDrawer();
}

bool ContentView::crawlIfDue() { return crawl_->fireIfDue(); }

void ContentView::crawl() {
    // Read when the delay ends, so switching online information off in the meantime still stops
    // the crawl.
    if (!InfoKeys::infoOnline.read(settings_)) return;
    if (models_.crawlCredits) models_.crawlCredits();
}

void ContentView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (errorBanner_) errorBanner_->place(rect());
    boundDrawer();
}

void ContentView::showEvent(QShowEvent* event) {
    // The native window may not exist until the view is shown, which is why the filter is
    // installed here and not in the constructor. Installing it again on a later show does not make
    // it run twice.
    QWidget::showEvent(event);
    // The mouse's back button anywhere in the window, before the widget under
    // the pointer takes the press as a click of its own.
    if (QWindow* handle = window()->windowHandle()) handle->installEventFilter(this);
}

bool ContentView::eventFilter(QObject* watched, QEvent* event) {
    // The type is tested first, as the cast to a mouse event holds only for mouse events.
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::BackButton) {
        back();
        // Consumes the press, so no widget in the window receives it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace quavel
