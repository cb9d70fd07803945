/*
 * Fetches the AirPlay speakers away from the main thread and offers them in a menu under a tile
 * button. A click runs openMenu(), whose worker calls the list function and posts the result back;
 * there fill() rebuilds the menu, listed() is emitted and the menu pops up. The ticked entry and
 * the choice go through the current and choose functions, so the widget keeps no selection of its
 * own.
 */
#include "UI/AirPlay/AirPlaySpeakerPicker.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "Platform/BoundedCalls.h"
#include "Platform/MainLoop.h"
#include "Records/Loc.h"
#include "UI/Kit/Symbols.h"
#include "UI/Kit/Theme.h"
#include "UI/Kit/ThemeNotifier.h"

namespace quavel {

AirPlaySpeakerPicker::AirPlaySpeakerPicker(Speakers speakers, QWidget* parent)
    : QToolButton(parent), speakers_(std::move(speakers)) {
    if (!speakers_.list) speakers_.list = AirPlayDiscovery::speakers;
    setFixedSize(64, 64);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("AirPlay"));
    setAccessibleName(QStringLiteral("AirPlay"));
    connect(this, &QToolButton::clicked, this, &AirPlaySpeakerPicker::openMenu);
    connect(&ThemeNotifier::shared(), &ThemeNotifier::appearanceChanged, this, qOverload<>(&QWidget::update));
}

void AirPlaySpeakerPicker::openMenu() {
    // Clicks during a listing are dropped. The flag is set and cleared on the main thread only, so
    // it needs no lock.
    if (listing_) return;
    listing_ = true;
    // The sound server may be slow to answer: ask it on a thread of its own.
    BoundedCalls::shared().release("Quavel.speakers", 0, [self = QPointer<AirPlaySpeakerPicker>(this), list = speakers_.list] {
        std::vector<AirPlaySpeaker> speakers = list();
        MainLoop::post([self, speakers = std::move(speakers)] {
            // The picker may have been destroyed while the list was fetched.
            if (!self) return;
            self->listing_ = false;
            self->fill(speakers);
            emit self->listed();
            // A picker hidden meanwhile still gets its menu filled, but nothing pops up.
            if (self->isVisible()) self->menu_->popup(self->mapToGlobal(QPoint(0, self->height())));
        });
    });
}

void AirPlaySpeakerPicker::fill(const std::vector<AirPlaySpeaker>& speakers) {
    if (!menu_) menu_ = new QMenu(this);
    menu_->clear();
    // With no current function this is "", which ticks the server's default entry at the end.
    const std::string current = speakers_.current ? speakers_.current() : std::string();
    auto add = [&](const QString& title, const std::string& sink) {
        QAction* a = menu_->addAction(title);
        a->setCheckable(true);
        a->setChecked(sink == current);
        connect(a, &QAction::triggered, this, [this, sink] {
            if (speakers_.choose) speakers_.choose(sink);
        });
    };
    for (const AirPlaySpeaker& s : speakers) add(QString::fromStdString(s.name), s.sink);
    if (speakers.empty()) {
        QAction* none = menu_->addAction(QString::fromStdString(Loc::translate("No se encuentra ningún altavoz AirPlay")));
        none->setEnabled(false);
    }
    menu_->addSeparator();
    add(QString::fromStdString(Loc::translate("Salida predeterminada del servidor de sonido")), "");
}

void AirPlaySpeakerPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor tile = Theme::panelHi();
    tile.setAlphaF(isDown() ? 0.9f : 0.6f);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(path, tile);
    const int icon = 30;
    // Centres the icon: (64 - 30) / 2 leaves 17 on each side.
    p.drawPixmap(QPointF((width() - icon) / 2.0, (height() - icon) / 2.0),
                 Symbols::pixmap("airplayaudio", icon, underMouse() ? Theme::accent() : Theme::text(), devicePixelRatioF()));
}

}  // namespace quavel
