#include "App/TrayIcon.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>

#include "Platform/Settings.h"
#include "UI/Kit/PlaceholderView.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"

namespace quavel {

TrayIcon::TrayIcon(Settings& settings, QObject* parent) : QObject(parent), settings_(settings) {
    connect(&settings_, &Settings::changed, this, [this](const std::string& key) {
        if (key == "menuBarIcon") sync();
    });
    sync();
}

TrayIcon::~TrayIcon() { delete panel_.data(); }

bool TrayIcon::wanted() const { return settings_.boolean("menuBarIcon").value_or(true); }

void TrayIcon::sync() {
    if (wanted() && !icon_) {
        icon_ = new QSystemTrayIcon(Symbols::icon("opticaldisc", Theme::dyn(ThemePalette::accent, true), 22), this);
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
    if (!panel_) {
        // The tray player's own content comes with its part of the program.
        auto* view = new PlaceholderView(QStringLiteral("Quavel"), "play.fill", QSize(320, 200));
        view->setWindowFlags(Qt::Popup);
        view->setAttribute(Qt::WA_DeleteOnClose);
        view->setAttribute(Qt::WA_QuitOnClose, false);
        panel_ = view;
    }
    panel_->resize(panel_->sizeHint());
    QPoint at = QCursor::pos() - QPoint(panel_->width() / 2, 0);
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos())) {
        const QRect area = screen->availableGeometry();
        at.setX(std::clamp(at.x(), area.left(), area.right() - panel_->width()));
        at.setY(std::clamp(at.y(), area.top(), area.bottom() - panel_->height()));
    }
    panel_->move(at);
    panel_->show();
}

}  // namespace quavel
