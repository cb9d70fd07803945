/*
 * Fills a tool button's popup menu once, at construction, and keeps each action by its Entry value
 * so it can be found again. Most choices only forward to the callbacks in Actions, and an unset
 * window or activation callback makes its call a no-op. The file path and the cassette panel are
 * looked up when an action is triggered, not when the menu is made.
 */
#include "UI/PlayerViews/PlayerMoreMenu.h"

#include <QMenu>

#include "Platform/Settings.h"
#include "UI/Meters/MeterKeys.h"
#include "Records/Loc.h"
#include "UI/Kit/GoldPalette.h"
#include "UI/Kit/Symbols.h"
#include "UI/Meters/CassetteWidgetController.h"

namespace quavel {

// settings_ is read from actions_, not from the moved-from parameter, so actions_ must stay
// declared before settings_.
PlayerMoreMenu::PlayerMoreMenu(Actions actions, QWidget* parent)
    : QToolButton(parent),
      actions_(std::move(actions)),
      settings_(actions_.settings ? *actions_.settings : Settings::shared()) {
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setIconSize(QSize(26, 26));
    setIcon(Symbols::icon("ellipsis", Graphite::text(), 26));
    setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* menu = new QMenu(this);
    auto add = [&](Entry entry, const char* key, std::function<void()> run) {
        QAction* a = menu->addAction(QString::fromStdString(Loc::translate(key)));
        connect(a, &QAction::triggered, this, std::move(run));
        // The array has one slot per Entry value; a new value needs a larger array.
        entries_[int(entry)] = a;
    };
    // The returned handler keeps only the pointer, so pass string literals.
    auto open = [this](const char* id) {
        return [this, id] {
            if (actions_.openWindow) actions_.openWindow(id);
        };
    };
    add(Entry::reveal, "Mostrar en el gestor de archivos", [this] {
        if (file_) FileReveal::reveal(*file_, actions_.reveal);
    });
    add(Entry::nowPlaying, "Ficha completa del disco", open("nowplaying"));
    add(Entry::mini, "Mini reproductor", open("player-mini"));
    add(Entry::cassette, "Casete en el escritorio", [this] { toggleCassette(); });
    menu->addSeparator();
    add(Entry::main, "Ventana principal de Quavel", [this] {
        if (actions_.openWindow) actions_.openWindow("main");
        if (actions_.activate) actions_.activate();
    });
    setMenu(menu);
    // Must follow the add() calls, because setFile() uses the stored reveal action; it starts
    // disabled.
    setFile(std::nullopt);
}

void PlayerMoreMenu::setFile(std::optional<std::string> path) {
    file_ = std::move(path);
    entries_[int(Entry::reveal)]->setEnabled(file_.has_value());
}

QAction* PlayerMoreMenu::action(Entry entry) const { return entries_[int(entry)]; }

void PlayerMoreMenu::toggleCassette() {
    // The panel's actual visibility decides, not the stored setting. A panel that is missing or
    // hidden is shown; a visible one is hidden and the setting is cleared.
    CassetteWidgetController& cassette = CassetteWidgetController::shared();
    if (QWidget* panel = cassette.panel(); panel && panel->isVisible()) {
        panel->hide();
        MeterKeys::cassetteShown.write(settings_, false);
        return;
    }
    cassette.show();
}

}  // namespace quavel
