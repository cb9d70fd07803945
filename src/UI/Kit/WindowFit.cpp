#include "UI/Kit/WindowFit.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

#include "Platform/X11FrameExtents.h"
#include "UI/Kit/X11Connection.h"

namespace quavel::WindowFit {

namespace {

constexpr const char* kDesign = "quavel.designMinimum";
constexpr const char* kKeeper = "quavel.windowKeeper";

// Room a title bar keeps beside its text: the window's icon and its buttons.
constexpr int kTitleBarButtons = 160;

// A title bar and thin borders, for the first decorated window on screen.
constexpr QMargins kUsualFrame{2, 32, 2, 4};

// How long after it is shown a window is still being placed, when the window
// manager gives it no frame to tell that it is done.
constexpr std::chrono::milliseconds kPlacingTime{1500};

bool frameless(const QWidget* window) { return window->windowFlags().testFlag(Qt::FramelessWindowHint); }
bool fixedSize(const QWidget* window) {
    return window->minimumSize() == window->maximumSize() && !window->minimumSize().isEmpty();
}

// Keeps a shown window inside the available area of its screen while it is
// being placed, and whenever the program makes it larger (its content asked
// for more room). Placing ends once the window manager's real frame is known
// (the window is then sized for it and centred again where it was meant to
// be), at once for a frameless window, and otherwise a moment after the
// window is shown; a frame the window manager publishes only later is still
// the first it gives, and the window is placed for it then. From then on,
// what the window system does to the window is the user's doing (a window
// stretched across two screens, or moved partly off one) and stays as they
// made it.
class Keeper : public QObject {
public:
    explicit Keeper(QWidget* window) : QObject(window), window_(window) {
        setObjectName(QString::fromLatin1(kKeeper));
        window->installEventFilter(this);
    }
    // Where the frame's centre was meant to be, and the size the window asked for.
    void aim(QPoint centre, QSize wanted) {
        centre_ = centre;
        wanted_ = wanted;
        content_.reset();
        settled_ = false;
    }
    // Where the content itself was meant to be (a restored window).
    void hold(QRect content) {
        content_ = content;
        settled_ = false;
    }
    // The window manager published the window's frame: it is placed for it
    // now, as no move or resize need follow (one placed where the manager
    // would have put it is not moved).
    void framed() {
        if (!sawFrame_) settled_ = false;
        keep();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_) return false;
        if (event->type() == QEvent::Show) {
            // Now (where the frame is known at once), and again once the window manager had its turn.
            keep();
            QTimer::singleShot(0, this, [this] {
                keep();
                if (frameless(window_)) settled_ = true;
            });
            // A window system without a window manager never draws a frame.
            QTimer::singleShot(kPlacingTime, this, [this] { settled_ = true; });
        } else if (window_->isVisible()) {
            const bool placing = !settled_, programs = !event->spontaneous();
            if (event->type() == QEvent::Resize && (placing || programs)) keep();
            else if (event->type() == QEvent::Move && placing) keep();
        }
        return false;
    }

private:
    void keep() {
        if (!window_->isVisible() || (window_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
            return;
        const QScreen* screen = window_->screen();
        if (!screen) return;
        const QRect area = screen->availableGeometry();
        QRect frame = window_->frameGeometry();
        if (!settled_ && frame != window_->geometry()) {
            // The frame the window manager drew: the guess the window was sized
            // and placed with may have been off. It takes the size that fits
            // with the real frame, centred where it was meant to be.
            settled_ = true;
            sawFrame_ = true;
            const QMargins real(window_->geometry().left() - frame.left(), window_->geometry().top() - frame.top(),
                                frame.right() - window_->geometry().right(),
                                frame.bottom() - window_->geometry().bottom());
            if (content_) {
                // The content where it was left, its frame on the screen.
                const QRect framed = content_->marginsAdded(real);
                const QRect target = inside(QRect(framed.topLeft(), scaled(framed.size(), area.size())), area);
                window_->resize(target.size().shrunkBy(real));
                window_->move(target.topLeft());
                frame = window_->frameGeometry();
            } else if (!wanted_.isEmpty() && !fixedSize(window_)) {
                const QSize fitted = scaled(wanted_, area.size().shrunkBy(real)).expandedTo(window_->minimumSize());
                if (fitted != window_->size()) window_->resize(fitted);
            }
            frame = window_->frameGeometry();
            if (!content_ && centre_ && frame.center() != *centre_) {
                QRect aimed = frame;
                aimed.moveCenter(*centre_);
                window_->move(inside(aimed, area).topLeft());
                frame = window_->frameGeometry();
            }
        }
        if (area.contains(frame)) return;
        const QRect target = inside(frame, area);
        if (target.size() != frame.size() && !fixedSize(window_))
            window_->resize(window_->size() - (frame.size() - target.size()));
        window_->move(target.topLeft());
    }

    QWidget* window_;
    std::optional<QPoint> centre_;
    QSize wanted_;
    std::optional<QRect> content_;
    bool settled_ = true;
    bool sawFrame_ = false;
};

Keeper* keeperOf(const QWidget* window) {
    return window->findChild<Keeper*>(QString::fromLatin1(kKeeper), Qt::FindDirectChildrenOnly);
}

// Tells a window's keeper when the window manager publishes its frame, once
// the toolkit has read the report too.
class FrameReports : public QAbstractNativeEventFilter {
public:
    static void listen() {
        static FrameReports* reports = [] {
            auto* r = new FrameReports;
            if (x11Connection()) QCoreApplication::instance()->installNativeEventFilter(r);
            return r;
        }();
        (void)reports;
    }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const std::optional<uint32_t> window = X11FrameExtents::changed(x11Connection(), message);
        if (!window) return false;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->internalWinId() == WId(*window))
                if (Keeper* keeper = keeperOf(w))
                    QMetaObject::invokeMethod(keeper, [keeper] { keeper->framed(); }, Qt::QueuedConnection);
        return false;
    }
};

Keeper* keepInside(QWidget* window) {
    FrameReports::listen();
    Keeper* keeper = keeperOf(window);
    return keeper ? keeper : new Keeper(window);
}

// Lowers the design minimums inside `window` by what its minimum exceeds `room`.
void lowerMinimums(QWidget* window, QSize room) {
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    // Back to the design first: a second fitting starts from it.
    for (QWidget* w : widgets)
        if (const QVariant design = w->property(kDesign); design.isValid()) w->setMinimumSize(design.toSize());
    const QSize need = window->minimumSizeHint().expandedTo(window->minimumSize());
    const QSize over(std::max(0, need.width() - room.width()), std::max(0, need.height() - room.height()));
    if (over.isNull()) return;
    for (QWidget* w : widgets)
        if (const QVariant design = w->property(kDesign); design.isValid())
            w->setMinimumSize((design.toSize() - over).expandedTo({1, 1}));
}

}  // namespace

QSize scaled(QSize wanted, QSize room) {
    if (wanted.isEmpty() || room.isEmpty()) return wanted;
    if (wanted.width() <= room.width() && wanted.height() <= room.height()) return wanted;
    const double factor =
        std::min(double(room.width()) / wanted.width(), double(room.height()) / wanted.height());
    return QSize(std::min(int(std::lround(wanted.width() * factor)), room.width()),
                 std::min(int(std::lround(wanted.height() * factor)), room.height()));
}

QRect inside(QRect frame, QRect area) {
    const int w = std::min(frame.width(), area.width());
    const int h = std::min(frame.height(), area.height());
    const int x = std::clamp(frame.x(), area.left(), area.left() + area.width() - w);
    const int y = std::clamp(frame.y(), area.top(), area.top() + area.height() - h);
    return {x, y, w, h};
}

QRect placed(QSize wanted, QSize minimum, QRect area, QMargins frame, QPoint centre) {
    QRect framed(QPoint(), scaled(wanted, area.size().shrunkBy(frame)).expandedTo(minimum).grownBy(frame));
    framed.moveCenter(centre);
    return inside(framed, area);
}

std::optional<QRect> restored(QRect saved, const QList<QRect>& areas, QMargins frame) {
    if (saved.isEmpty()) return std::nullopt;
    const QRect framed = saved.marginsAdded(frame);
    for (const QRect& area : areas)
        if (area.intersects(framed)) return inside(QRect(framed.topLeft(), scaled(framed.size(), area.size())), area);
    return std::nullopt;
}

QScreen* targetScreen() {
    if (const QWidget* active = QApplication::activeWindow())
        if (QScreen* screen = active->screen()) return screen;
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos())) return screen;
    return QGuiApplication::primaryScreen();
}

QMargins decorations(const QWidget* window) {
    if (window && frameless(window)) return {};
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        if (w == window || !w->isVisible() || frameless(w) || w->windowType() == Qt::Popup ||
            w->windowType() == Qt::ToolTip)
            continue;
        const QRect frame = w->frameGeometry(), inner = w->geometry();
        const QMargins m(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                         frame.bottom() - inner.bottom());
        if (!m.isNull()) return m;
    }
    return kUsualFrame;
}

int widthForTitle(const QString& title) {
    // Title bars use a bold face, often a little larger than the interface's,
    // and keep room for three buttons and an icon.
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.15);
    return QFontMetrics(font).horizontalAdvance(title) + kTitleBarButtons;
}

void setMinimum(QWidget* content, QSize design) {
    content->setProperty(kDesign, design);
    content->setMinimumSize(design);
}

void open(QWidget* window, QSize wanted) {
    const QWidget* parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (parent && !parent->isVisible()) parent = nullptr;
    QScreen* screen = parent ? parent->screen() : targetScreen();
    if (!screen) return;
    window->setScreen(screen);
    const QRect area = screen->availableGeometry();
    const QMargins frame = decorations(window);
    if (wanted.isEmpty()) wanted = window->sizeHint();
    QSize minimum = window->size();
    if (fixedSize(window)) {
        wanted = window->size();
    } else {
        lowerMinimums(window, area.size().shrunkBy(frame));
        minimum = window->minimumSizeHint().expandedTo(window->minimumSize());
    }
    const QRect framed =
        placed(wanted, minimum, area, frame, parent ? parent->frameGeometry().center() : area.center());
    window->resize(framed.size().shrunkBy(frame));
    window->move(framed.topLeft());
    keepInside(window)->aim(framed.center(), wanted);
}

bool restore(QWidget* window, QRect saved) {
    const QMargins frame = decorations(window);
    QList<QRect> areas;
    for (QScreen* screen : QGuiApplication::screens()) areas.append(screen->availableGeometry());
    const std::optional<QRect> framed = restored(saved, areas, frame);
    if (!framed) return false;
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().contains(*framed)) window->setScreen(screen);
    window->resize(framed->size().shrunkBy(frame));
    window->move(framed->topLeft());
    // A window placed by `open` is placed again once its real frame is known:
    // as it was saved, fitted with that frame rather than with the guess.
    if (Keeper* keeper = keeperOf(window)) keeper->hold(saved);
    return true;
}

}  // namespace quavel::WindowFit
