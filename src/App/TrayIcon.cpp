#include "App/TrayIcon.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>

#include <algorithm>

#include "Platform/Settings.h"
#include "Platform/StatusNotifierWatch.h"
#include "UI/Shell/TrayLabel.h"
#include "UI/Shell/ShellKeys.h"

namespace quavel {
namespace {

// Half the side of the square taken as the icon when only the pointer is known.
constexpr int kPointerReach = 12;

}  // namespace

TrayIcon::TrayIcon(Settings& settings, Player* player, TrayPlayer::Actions actions,
                   std::function<bool()> trayAvailable, QObject* parent)
    : QObject(parent),
      settings_(settings),
      player_(player),
      actions_(std::move(actions)),
      trayAvailable_(std::move(trayAvailable)),
      label_(std::make_unique<TrayLabel>(player)) {
    if (!trayAvailable_) {
        watch_ = std::make_unique<StatusNotifierWatch>();
        connect(watch_.get(), &StatusNotifierWatch::changed, this, &TrayIcon::trayChanged);
    }
    connect(&settings_, &Settings::changed, this, [this](const std::string& key) {
        if (ShellKeys::menuBarIcon.is(key)) sync();
    });
    connect(label_.get(), &TrayLabel::iconChanged, this, [this] {
        if (icon_) icon_->setIcon(label_->icon());
    });
    sync();
}

TrayIcon::TrayIcon(Settings& settings, Player* player, TrayPlayer::Actions actions,
                   std::unique_ptr<StatusNotifierWatch> watch, QObject* parent)
    : TrayIcon(settings, player, std::move(actions), [] { return false; }, parent) {
    trayAvailable_ = nullptr;
    watch_ = std::move(watch);
    connect(watch_.get(), &StatusNotifierWatch::changed, this, &TrayIcon::trayChanged);
    sync();
}

TrayIcon::~TrayIcon() { delete panel_.data(); }

bool TrayIcon::wanted() const { return ShellKeys::menuBarIcon.read(settings_); }

bool TrayIcon::available() const {
    if (trayAvailable_) return trayAvailable_();
    if (watch_ && watch_->hostPresent()) return true;
    // Qt decides once, at its first look, whether icons go over the bus; it
    // is asked only where it can fall back to the X11 tray, so that a tray on
    // the bus that comes later is still used.
    return QGuiApplication::platformName() == QLatin1String("xcb") && QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::trayChanged() {
    delete icon_;
    icon_ = nullptr;
    sync();
}

void TrayIcon::sync() {
    if (wanted() && !icon_ && available()) {
        icon_ = new QSystemTrayIcon(label_->icon(), this);
        icon_->setToolTip(QStringLiteral("Quavel"));
        connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger) togglePanel();
        });
        icon_->show();
    } else if (!wanted() && icon_) {
        delete icon_;
        icon_ = nullptr;
        if (panel_) panel_->close();
    }
}

void TrayIcon::togglePanel() {
    if (panel_ && panel_->isVisible()) {
        panel_->close();
        return;
    }
    if (!player_) return;
    // A closed panel deletes itself; each opening makes a new one.
    if (panel_) panel_->deleteLater();
    // The window buttons leave the panel behind them.
    TrayPlayer::Actions actions;
    actions.openWindow = [this](const std::string& id) {
        if (panel_) panel_->close();
        if (actions_.openWindow) actions_.openWindow(id);
    };
    actions.quit = actions_.quit;
    auto* view = new TrayPlayer(*player_, std::move(actions));
    view->setWindowFlags(Qt::Popup);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setAttribute(Qt::WA_QuitOnClose, false);
    panel_ = view;
    panel_->adjustSize();
    // Beside the icon when the desktop says where it is, else beside the
    // pointer, which has just clicked the icon.
    QRect iconArea = icon_ ? icon_->geometry() : QRect();
    if (!iconArea.isValid()) iconArea = QRect(QCursor::pos() - QPoint(kPointerReach, kPointerReach),
                                              QSize(2 * kPointerReach, 2 * kPointerReach));
    QScreen* screen = QGuiApplication::screenAt(iconArea.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), panel_->size());
    panel_->move(panelPosition(iconArea, panel_->size(), area));
    panel_->show();
}

QPoint TrayIcon::panelPosition(const QRect& icon, const QSize& panel, const QRect& screen) {
    constexpr int kGap = 4;
    const QRect free = screen.isValid() ? screen : icon;
    // Along one axis: centred on the icon, kept on the screen.
    const auto centred = [](int centre, int size, int low, int room) {
        return std::clamp(centre - size / 2, low, std::max(low, low + room - size));
    };
    // The tray's edge is the one nearest the icon (the icon may lie outside
    // the free area, on the desktop's own bar).
    const int top = icon.top() - free.top(), bottom = free.bottom() - icon.bottom();
    const int left = icon.left() - free.left(), right = free.right() - icon.right();
    if (std::min(top, bottom) <= std::min(left, right)) {
        const int x = centred(icon.center().x(), panel.width(), free.left(), free.width());
        return {x, top <= bottom ? icon.bottom() + 1 + kGap : icon.top() - kGap - panel.height()};
    }
    const int y = centred(icon.center().y(), panel.height(), free.top(), free.height());
    return {left <= right ? icon.right() + 1 + kGap : icon.left() - kGap - panel.width(), y};
}

}  // namespace quavel
