/*
 * Shows a library section and the album and artist pages opened from it as a stack with a back
 * button. showRoot() empties the stack and puts the section's page at the bottom; push() adds a
 * page and back() takes the top one off. path_ holds one value for each page above the root, so
 * after showRoot() the stack has one page more than path_ has entries. Pages navigate through the
 * context they are given, which leads back into push().
 */
#include "UI/PlayerWindows/FullPlayerBrowser.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>

#include "Library/Library.h"
#include "Records/Loc.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/GoldPalette.h"
#include "UI/Kit/PlaceholderView.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"
#include "UI/Kit/ThemeNotifier.h"
#include "UI/Pages/AlbumGridView.h"
#include "UI/Pages/AlbumPage.h"
#include "UI/Pages/LibraryPages.h"

namespace quavel {

namespace {

constexpr int kTopStrip = 34;

QToolButton* floating(const char* symbol, const char* key, const QColor& color, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(Symbols::icon(symbol, color, 13));
    button->setIconSize(QSize(13, 13));
    button->setText(QString::fromStdString(Loc::translate(key)));
    button->setFont(Fonts::text(13, QFont::Medium));
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; color: %1; }").arg(color.name()));
    return button;
}

}  // namespace

FullPlayerBrowser::FullPlayerBrowser(PageContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
    // Replaced in this object's own copy before any page is made from it, so links in the pages
    // open here.
    context_.navigate = [this](NavValue value) { push(value); };
    stack_ = new QStackedWidget(this);
    // The library pages draw in the appearance's colours: their standard
    // controls (tables, check boxes) take its palette, not the window's dark one.
    const auto recolour = [this] { stack_->setPalette(Theme::palette(Theme::isDark())); };
    recolour();
    connect(&ThemeNotifier::shared(), &ThemeNotifier::appearanceChanged, this, recolour);
    buttons_ = new QWidget(this);
    auto* row = new QHBoxLayout(buttons_);
    row->setContentsMargins(20, 10, 0, 0);
    row->setSpacing(10);
    back_ = floating("chevron.left", "Atrás", Gold::text(), buttons_);
    now_ = floating("waveform", "Ahora suena", Graphite::sub(), buttons_);
    row->addWidget(back_);
    row->addWidget(now_);
    row->addStretch();
    connect(back_, &QAbstractButton::clicked, this, &FullPlayerBrowser::back);
    connect(now_, &QAbstractButton::clicked, this, &FullPlayerBrowser::nowPlayingRequested);
    back_->hide();
}

void FullPlayerBrowser::showRoot(const SidebarItem& item) {
    // removeWidget() takes a page out without deleting it. Deletion waits for the event loop
    // because this call may have come from a signal of the page being removed.
    while (stack_->count() > 0) {
        QWidget* page = stack_->widget(stack_->count() - 1);
        stack_->removeWidget(page);
        page->deleteLater();
    }
    path_.clear();
    root_ = nullptr;
    // root_ stays null when the library or the player is missing, and the placeholder below takes
    // its place.
    if (context_.library && context_.player) root_ = LibraryPages::make(item, context_, std::string(), stack_);
    // Without a library the section has nothing to list.
    if (!root_) root_ = new PlaceholderView(QString::fromStdString(Loc::translate("Biblioteca")), "music.note",
                                            QSize(600, 400), stack_);
    stack_->addWidget(root_);
    stack_->setCurrentWidget(root_);
    back_->hide();
    placeButtons();
}

// Other kinds of value are ignored, and must be stopped here: makePage() ends by reading the value
// as an artist if it is no album, which would throw. Going from an artist to an album leaves two
// entries in path_ and three pages on the stack.
void FullPlayerBrowser::push(const NavValue& value) {
    if (!std::holds_alternative<Album>(value) && !std::holds_alternative<ArtistRef>(value)) return;
    QWidget* page = makePage(value);
    path_.push_back(value);
    stack_->addWidget(page);
    stack_->setCurrentWidget(page);
    back_->show();
    placeButtons();
}

void FullPlayerBrowser::back() {
    // The root has no entry in path_, so it is never taken off here. With one page open, the stack
    // goes from two pages to one, the root shows again and the button hides.
    if (path_.empty()) return;
    path_.pop_back();
    QWidget* top = stack_->widget(stack_->count() - 1);
    stack_->removeWidget(top);
    top->deleteLater();
    stack_->setCurrentIndex(stack_->count() - 1);
    back_->setVisible(!path_.empty());
    placeButtons();
}

QWidget* FullPlayerBrowser::currentPage() const { return stack_->currentWidget(); }

// The names must match exactly, including case, and the albums keep the order of the list.
std::vector<Album> FullPlayerBrowser::albumsOf(const std::vector<Album>& albums, const std::string& name) {
    std::vector<Album> out;
    for (const Album& album : albums)
        if (album.artist() == name) out.push_back(album);
    return out;
}

QWidget* FullPlayerBrowser::makePage(const NavValue& value) {
    Library* library = context_.library;
    if (const auto* artist = std::get_if<ArtistRef>(&value); artist && library) {
        // An artist opens a plain grid of the albums credited to exactly that name.
        const std::string name = artist->name;
        auto* grid = new AlbumGridView(context_, albumsOf(library->albums(), name), QString::fromStdString(name), stack_);
        // The grid is the connection's context, so the updates end when the page is deleted. The
        // name is captured by copy because value may be gone by the time the signal comes.
        connect(library, &Library::albumsChanged, grid,
                [grid, library, name] { grid->setAlbums(albumsOf(library->albums(), name)); });
        grid->setObjectName(QStringLiteral("ArtistAlbums"));
        return grid;
    }
    if (const auto* album = std::get_if<Album>(&value); album && library && context_.player)
        return new AlbumPage(context_, *album, stack_);
    // Without a library the page has nothing to show.
    const auto* album = std::get_if<Album>(&value);
    const QString title = QString::fromStdString(album ? album->title() : std::get<ArtistRef>(value).name);
    return new PlaceholderView(title, album ? "opticaldisc" : "music.mic", QSize(600, 400), stack_);
}

// Called after each change of page or size, as showing or hiding the back button can change the
// row's size hint. Raising keeps the row above the stack.
void FullPlayerBrowser::placeButtons() {
    buttons_->adjustSize();
    buttons_->setGeometry(0, 0, width(), buttons_->sizeHint().height());
    buttons_->raise();
}

void FullPlayerBrowser::resizeEvent(QResizeEvent*) {
    // The pages start below the strip left for the buttons. The lower limit matters in a very low
    // window: at a height of 20 the stack gets 0 rather than -14.
    stack_->setGeometry(0, kTopStrip, width(), std::max(height() - kTopStrip, 0));
    placeButtons();
}

void FullPlayerBrowser::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Graphite::bg());
}

}  // namespace quavel
