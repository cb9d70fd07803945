/*
 * Arranges a dark player view: a sidebar, a stack showing either the centre or the browser, and a
 * signal path column, above a bottom bar. Sidebar keys go through choose(), which picks the
 * stack's page. The open drawer tab lives in drawer_, which the bar and the drawer share:
 * toggleDrawer() only writes it, and followDrawer() answers its change signal by making, showing
 * or hiding the drawer.
 */
#include "UI/PlayerWindows/PlayerFullView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "Library/Library.h"
#include "Platform/Settings.h"
#include "Player/Player.h"
#include "Records/SmartList.h"
#include "UI/Inspector/InfoDrawer.h"
#include "UI/Kit/GoldPalette.h"
#include "UI/Kit/Theme.h"
#include "UI/Kit/WindowFit.h"
#include "UI/PlayerViews/NowPlayingText.h"
#include "UI/PlayerWindows/FullPlayerBottomBar.h"
#include "UI/PlayerWindows/FullPlayerBrowser.h"
#include "UI/PlayerWindows/FullPlayerCentre.h"
#include "UI/PlayerWindows/FullPlayerSidebar.h"
#include "UI/PlayerWindows/SignalPathColumn.h"
#include "UI/PlayerWindows/WindowLook.h"

namespace quavel {

namespace {

QWidget* rule(Qt::Orientation orientation, QWidget* parent) {
    auto* line = new QWidget(parent);
    if (orientation == Qt::Vertical) line->setFixedWidth(1);
    else line->setFixedHeight(1);
    WindowLook::fillOwnBackground(line, Graphite::line());
    return line;
}

// A side column that scrolls when the drawer leaves it less height than it needs.
QScrollArea* scrolling(QWidget* column, const QColor& background, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // setWidget() takes ownership, so the callers pass columns made without a parent.
    area->setWidget(column);
    // Copied once, so the column must have its final width before this call.
    area->setFixedWidth(column->width());
    WindowLook::fillOwnBackground(area->viewport(), background);
    return area;
}

}  // namespace

// The keys "library" and "albums" open the same page. A key missing here, such as "now", leads
// choose() to the centre.
const std::map<std::string, SidebarItem>& PlayerFullView::items() {
    using K = SidebarItem::Kind;
    static const std::map<std::string, SidebarItem> table = {
        {"library", SidebarItem(K::albums)},
        {"albums", SidebarItem(K::albums)},
        {"artists", SidebarItem(K::artists)},
        {"tracks", SidebarItem(K::tracks)},
        {"fav", SidebarItem::smart(SmartList::favorites)},
        {"recent", SidebarItem::smart(SmartList::played)},
        {"most", SidebarItem::smart(SmartList::mostPlayed)},
        {"80s", SidebarItem::smart(SmartList::eighties)},
        {"hires", SidebarItem::smart(SmartList::hiRes)},
    };
    return table;
}

PlayerFullView::PlayerFullView(Player& player, Parts parts, QWidget* parent)
    : QWidget(parent), player_(player), parts_(std::move(parts)) {
    WindowFit::setMinimum(this, designMinimum());
    // Dark whatever the appearance: the standard controls inside follow this palette.
    QPalette pal = Theme::palette(true);
    pal.setColor(QPalette::Window, Graphite::bg());
    pal.setColor(QPalette::Highlight, Gold::base());
    setPalette(pal);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* main = new QHBoxLayout;
    main->setSpacing(0);
    columns_ = main;
    sidebar_ = new FullPlayerSidebar;
    main->addWidget(scrolling(sidebar_, Graphite::side(), this));
    main->addWidget(rule(Qt::Vertical, this));

    central_ = new QStackedWidget(this);
    FullPlayerCentre::Parts centreParts;
    centreParts.library = parts_.library;
    centreParts.covers = parts_.covers;
    centreParts.frames = parts_.frames;
    centreParts.more.openWindow = parts_.openWindow;
    centreParts.more.activate = parts_.activate;
    centreParts.more.settings = parts_.settings;
    centre_ = new FullPlayerCentre(player_, centreParts, central_);
    central_->addWidget(centre_);
    // A copy of the caller's context: library and player are always replaced, settings and artwork
    // only filled in where the caller left them empty.
    PageContext pages = parts_.pages;
    pages.library = parts_.library;
    pages.player = &player_;
    if (!pages.settings) pages.settings = parts_.settings;
    if (!pages.artwork) pages.artwork = parts_.covers;
    browser_ = new FullPlayerBrowser(pages, central_);
    central_->addWidget(browser_);
    main->addWidget(central_, 1);
    main->addWidget(rule(Qt::Vertical, this));
    column_ = new SignalPathColumn(player_, {parts_.openWindow, parts_.covers});
    main->addWidget(scrolling(column_, Graphite::bg(), this));
    column->addLayout(main, 1);

    drawerSlot_ = new QWidget(this);
    auto* slot = new QVBoxLayout(drawerSlot_);
    slot->setContentsMargins(0, 0, 0, 0);
    drawerSlot_->hide();
    column->addWidget(drawerSlot_);
    column->addWidget(rule(Qt::Horizontal, this));
    bar_ = new FullPlayerBottomBar(player_, drawer_, [this](DrawerTab tab) { toggleDrawer(tab); }, parts_.outputs,
                                   this);
    column->addWidget(bar_);

    connect(sidebar_, &FullPlayerSidebar::chosen, this, [this](const QString& key) { choose(key.toStdString()); });
    connect(sidebar_, &FullPlayerSidebar::settingsRequested, this, [this] {
        if (parts_.openWindow) parts_.openWindow("settings");
    });
    connect(browser_, &FullPlayerBrowser::nowPlayingRequested, this, [this] { choose("now"); });
    connect(&drawer_, &StateBoxSignals::changed, this, &PlayerFullView::followDrawer);
    // Comes last because it uses the sidebar, the stack and the browser.
    choose("now");
}

void PlayerFullView::choose(const std::string& key) {
    section_ = key;
    sidebar_->setSection(key);
    const auto it = items().find(key);
    if (it == items().end()) {
        central_->setCurrentWidget(centre_);
        return;
    }
    browser_->showRoot(it->second);
    central_->setCurrentWidget(browser_);
}

bool PlayerFullView::showsCentre() const { return central_->currentWidget() == centre_; }

void PlayerFullView::toggleDrawer(DrawerTab tab) { drawer_.set(NowPlayingText::toggleDrawer(drawer_.value(), tab)); }

// Switching tabs leaves the slot open and returns before the animation. The drawer is made on
// first opening and kept when closed.
void PlayerFullView::followDrawer() {
    const bool open = drawer_.value().has_value();
    if (open && !infoDrawer_) {
        Settings& settings = parts_.settings ? *parts_.settings : Settings::shared();
        DrawerSources sources = parts_.drawer;
        // The stated return type passes on a reference; a deduced one would copy the list. The
        // lambda holds the library's pointer, so the library must outlive its use.
        if (!sources.albums && parts_.library)
            sources.albums = [library = parts_.library]() -> const std::vector<Album>& { return library->albums(); };
        if (!sources.covers) sources.covers = parts_.covers;
        infoDrawer_ = new InfoDrawer(player_, drawer_, settings, std::move(sources), drawerSlot_);
        drawerSlot_->layout()->addWidget(infoDrawer_);
        // Earlier resizes had no drawer to limit, so its room is set now, before its size hint is
        // read below.
        boundDrawer();
    }
    if (open == drawerSlot_->isVisibleTo(this)) return;
    // It rises from the bar, or sinks into it, in 0.22 s.
    auto* slide = new QPropertyAnimation(drawerSlot_, "maximumHeight", drawerSlot_);
    slide->setDuration(220);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    const int height = infoDrawer_ ? infoDrawer_->sizeHint().height() : 0;
    if (open) {
        // Capped at zero before show(), so that the slot does not appear at full height first.
        drawerSlot_->setMaximumHeight(0);
        drawerSlot_->show();
        slide->setStartValue(0);
        slide->setEndValue(std::max(height, 1));
        // The cap is lifted at the end, or the drawer could not grow past this height later.
        connect(slide, &QPropertyAnimation::finished, drawerSlot_,
                [slot = drawerSlot_] { slot->setMaximumHeight(QWIDGETSIZE_MAX); });
    } else {
        // Starting from the present height lets a close during the opening go on from where it
        // stands, say 90 of 300.
        slide->setStartValue(drawerSlot_->height());
        slide->setEndValue(0);
        connect(slide, &QPropertyAnimation::finished, drawerSlot_, [this] {
            // If the drawer was reopened during the slide, the slot was still visible and the
            // early return above started no new animation. The state is therefore asked again, and
            // the slot stays.
            if (!drawer_.value()) drawerSlot_->hide();
            drawerSlot_->setMaximumHeight(QWIDGETSIZE_MAX);
        });
    }
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

std::vector<QWidget*> PlayerFullView::liveWidgets() const {
    std::vector<QWidget*> live = centre_->liveWidgets();
    for (QWidget* w : bar_->liveWidgets()) live.push_back(w);
    return live;
}

void PlayerFullView::boundDrawer() {
    if (!infoDrawer_) return;
    // The columns keep their least height (the centre's cover, seek bar and deck), the bar its own.
    const int kept = columns_->minimumSize().height() + 1 + bar_->minimumHeight();
    infoDrawer_->setRoom(height() - kept);
}

void PlayerFullView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    boundDrawer();
}

void PlayerFullView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Graphite::bg());
}

}  // namespace quavel
