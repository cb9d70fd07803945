#include "App/TrayIcon.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>

#include <algorithm>

#include "Platform/Settings.h"
#include "UI/Shell/MenuBarIcon.h"

namespace quavel {

TrayIcon::TrayIcon(Settings& settings, Player* player, MenuBarPlayer::Actions actions,
                   std::function<bool()> trayAvailable, QObject* parent)
    : QObject(parent),
      settings_(settings),
      player_(player),
      actions_(std::move(actions)),
      trayAvailable_(std::move(trayAvailable)),
      label_(std::make_unique<MenuBarIcon>(player)) {
    connect(&settings_, &Settings::changed, this, [this](const std::string& key) {
        if (key == "menuBarIcon") sync();
    });
    connect(label_.get(), &MenuBarIcon::iconChanged, this, [this] {
        if (icon_) icon_->setIcon(label_->icon());
    });
    sync();
}

TrayIcon::~TrayIcon() { delete panel_.data(); }

bool TrayIcon::wanted() const { return settings_.boolean("menuBarIcon").value_or(true); }

bool TrayIcon::available() const {
    return trayAvailable_ ? trayAvailable_() : QSystemTrayIcon::isSystemTrayAvailable();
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
    MenuBarPlayer::Actions actions;
    actions.openWindow = [this](const std::string& id) {
        if (panel_) panel_->close();
        if (actions_.openWindow) actions_.openWindow(id);
    };
    actions.quit = actions_.quit;
    auto* view = new MenuBarPlayer(*player_, std::move(actions));
    view->setWindowFlags(Qt::Popup);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setAttribute(Qt::WA_QuitOnClose, false);
    panel_ = view;
    panel_->adjustSize();
    // Next to the icon when the desktop says where it is, else at the pointer.
    const QRect iconArea = icon_ ? icon_->geometry() : QRect();
    const QPoint anchor = iconArea.isValid() ? iconArea.center() : QCursor::pos();
    QPoint at = anchor - QPoint(panel_->width() / 2, 0);
    if (QScreen* screen = QGuiApplication::screenAt(anchor)) {
        const QRect area = screen->availableGeometry();
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - panel_->width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() - panel_->height())));
    }
    panel_->move(at);
    panel_->show();
}

}  // namespace quavel
