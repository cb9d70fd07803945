/*
 * Shows a module as a header row with an editor below it while the card is open. refresh() reads
 * both bindings and sets each part of the card from them. The controls work in the opposite
 * direction: the switch only writes the module, and the rest of the card follows at the next
 * refresh(), while the chevron writes the open state and calls refresh() itself.
 */
#include "UI/DSP/ModuleCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "UI/DSP/ModuleEditor.h"
#include "UI/DSP/RackLook.h"
#include "UI/DSP/RackSwitch.h"
#include "UI/Kit/ElidedLabel.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/Symbols.h"

namespace quavel {

namespace {
QToolButton* iconButton(const char* symbol, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setIcon(Symbols::icon(symbol, RackLook::muted(), 16));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}
}  // namespace

ModuleCard::ModuleCard(Binding<DSPModule> module, Binding<bool> expanded, Actions actions,
                       ConvolutionEditor::Sources sources, QWidget* parent)
    : QWidget(parent),
      module_(std::move(module)),
      expanded_(std::move(expanded)),
      actions_(std::move(actions)),
      sources_(std::move(sources)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    symbol_ = new QLabel(this);
    symbol_->setFixedWidth(18);
    symbol_->setAlignment(Qt::AlignCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    // A long name never widens the rack: it ends in "…" before the switch,
    // and the whole text is the label's tooltip.
    title_ = new ElidedLabel(Qt::ElideRight, 1.0, this);
    title_->setBaseFont(Fonts::text(13, QFont::Medium));
    title_->setStyleSheet(QStringLiteral("color: %1").arg(RackLook::text().name()));
    summary_ = new ElidedLabel(Qt::ElideRight, 1.0, this);  // plain text: may carry an impulse-response file's name
    summary_->setBaseFont(Fonts::text(11));
    summary_->setStyleSheet(QStringLiteral("color: %1").arg(RackLook::muted().name()));
    names->addWidget(title_);
    names->addWidget(summary_);
    switch_ = new RackSwitch(QString(), this);
    // The switch has no caption, so this name is what a screen reader can announce.
    switch_->setAccessibleName(RackLook::loc("Activo"));
    more_ = iconButton("ellipsis", this);
    more_->setPopupMode(QToolButton::InstantPopup);
    // Hides the small arrow Qt draws on a tool button that has a menu.
    more_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    menu_ = new QMenu(more_);
    // An action left empty makes its menu entry do nothing.
    menu_->addAction(RackLook::loc("Subir"), this, [this] { if (actions_.moveUp) actions_.moveUp(); });
    menu_->addAction(RackLook::loc("Bajar"), this, [this] { if (actions_.moveDown) actions_.moveDown(); });
    menu_->addSeparator();
    menu_->addAction(RackLook::loc("Eliminar"), this, [this] { if (actions_.remove) actions_.remove(); });
    more_->setMenu(menu_);
    expand_ = iconButton("chevron.down", this);
    header->addWidget(symbol_);
    header->addLayout(names, 1);
    header->addWidget(switch_);
    header->addWidget(more_);
    header->addWidget(expand_);
    column->addLayout(header);

    connect(switch_, &QAbstractButton::toggled, this, [this](bool on) {
        // Reads the module afresh, changes one field and writes the whole back. A copy kept from
        // earlier would undo edits made since then by the editor below.
        DSPModule m = module_.get();
        m.enabled = on;
        module_.set(m);
    });
    connect(expand_, &QToolButton::clicked, this, [this] {
        expanded_.set(!expanded_.get());
        // The rack's setter for the open state only records it, so the card has to redraw itself
        // here.
        refresh();
    });
    refresh();
}

void ModuleCard::refresh() {
    const DSPModule m = module_.get();
    // The background depends on the module only through enabled_, so a repaint is asked for only
    // when that changes.
    if (enabled_ != m.enabled) update();
    enabled_ = m.enabled;
    // The device pixel ratio keeps the symbol sharp on high-density screens.
    symbol_->setPixmap(Symbols::pixmap(RackLook::kindSymbol(m.kind), 16, m.enabled ? RackLook::accent() : RackLook::muted(),
                                       devicePixelRatioF()));
    title_->setFullText(QString::fromStdString(label(m.kind)));
    summary_->setFullText(QString::fromStdString(m.summary()));
    {
        // Keeps setChecked() from running the toggled handler, which would write the module during
        // a mere display update.
        const QSignalBlocker quiet(switch_);
        switch_->setChecked(m.enabled);
    }
    const bool open = expanded_.get();
    expand_->setIcon(Symbols::icon(open ? "chevron.up" : "chevron.down", RackLook::muted(), 16));
    expand_->setAccessibleName(open ? RackLook::loc("Cerrar") : RackLook::loc("Abrir"));
    // Three cases: opened without an editor, build one; closed with one, drop it; still open,
    // refresh it. A new editor needs no refresh, as its constructor ends with one. It receives
    // copies of the binding and sources, so the card keeps its own for the next opening.
    if (open && !editor_) {
        editor_ = new ModuleEditor(module_, sources_, this);
        layout()->addWidget(editor_);
        editor_->show();
    } else if (!open && editor_) {
        editor_->hide();
        layout()->removeWidget(editor_);
        // Deferred, so a handler inside the editor that led here can still finish. The pointer is
        // cleared at once, so opening again builds a new editor instead of reusing the dying one.
        editor_->deleteLater();
        editor_ = nullptr;
    } else if (editor_) {
        editor_->refresh();
    }
}

void ModuleCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    QColor fill = RackLook::panelHi();
    // A switched-off module gets a fainter panel.
    fill.setAlphaF(enabled_ ? 0.7f : 0.35f);
    p.fillPath(shape, fill);
}

}  // namespace quavel
