/*
 * Builds the rack's fixed widgets once, then brings them in line with the chain in refresh(),
 * which runs at the end of construction, after addModule() and on the player's changed signal.
 * Edits travel the other way: the master switch, the add menu and the callbacks given to each card
 * call editor_. Three members carry state between refreshes: cards_ maps a module id to its
 * widget, order_ is the sequence last laid out, and expanded_ holds the ids of open cards.
 * refresh() works in a fixed order: drop stale cards, create missing ones, lay them out, then
 * refresh them.
 */
#include "UI/DSP/DSPRackView.h"

#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "Player/Player.h"
#include "UI/DSP/EQCurve.h"
#include "UI/DSP/ModuleCard.h"
#include "UI/DSP/RackLook.h"
#include "UI/DSP/RackSwitch.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/SectionLabel.h"
#include "UI/Kit/Symbols.h"

namespace quavel {

namespace {
QLabel* note(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setFont(Fonts::text(11));
    l->setStyleSheet(QStringLiteral("color: %1").arg(RackLook::muted().name()));
    return l;
}
}  // namespace

DSPRackView::DSPRackView(Player& player, ConvolutionEditor::Sources sources, QWidget* parent)
    : QScrollArea(parent), player_(player), editor_(player), sources_(std::move(sources)) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // With no horizontal scrolling, the resizable body has to fit the viewport's width, so the
    // notes wrap. The vertical bar stays visible so that this width does not jump when a card
    // opens or closes.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* body = new QWidget(this);
    body->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);

    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    header->addWidget(new SectionLabel(RackLook::loc("Cadena para"), body));
    device_ = new QLabel(body);
    device_->setTextFormat(Qt::PlainText);
    device_->setFont(Fonts::text(15, QFont::DemiBold));
    device_->setStyleSheet(QStringLiteral("color: %1").arg(RackLook::text().name()));
    header->addWidget(device_);
    header->addWidget(note(RackLook::loc("Cada dispositivo guarda su propia cadena. Se procesa a la frecuencia de "
                                        "origen, en coma flotante de 64 bits."),
                           body));
    column->addLayout(header);

    master_ = new RackSwitch(RackLook::loc("Rack DSP activo"), body);
    column->addWidget(master_);
    curve_ = new EQCurve(body);
    column->addWidget(curve_);
    cardColumn_ = new QVBoxLayout;
    cardColumn_->setSpacing(12);
    column->addLayout(cardColumn_);

    add_ = new QToolButton(body);
    add_->setAutoRaise(true);
    add_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    add_->setIcon(Symbols::icon("plus", RackLook::accent(), 14));
    add_->setText(RackLook::loc("Añadir módulo"));
    add_->setPopupMode(QToolButton::InstantPopup);
    add_->setCursor(Qt::PointingHandCursor);
    addMenu_ = new QMenu(add_);
    // The init-capture gives each menu action its own copy of the kind, which it still needs after
    // the loop has ended.
    for (const auto& [kind, raw] : RawValues<DSPKind>::cases)
        addMenu_->addAction(Symbols::icon(RackLook::kindSymbol(kind), RackLook::text(), 16),
                            QString::fromStdString(label(kind)), this, [this, kind = kind] { addModule(kind); });
    add_->setMenu(addMenu_);
    column->addWidget(add_, 0, Qt::AlignLeft);
    column->addWidget(note(RackLook::loc("Los cambios se oyen en menos de 0,2 s."), body));
    column->addStretch(1);
    setWidget(body);

    connect(master_, &QAbstractButton::toggled, this, [this](bool on) { editor_.setEnabled(on); });
    connect(&player_, &Player::changed, this, &DSPRackView::refresh);
    // The stream rate arrives with the status; only the curve follows it.
    connect(&player_.live(), &PlaybackState::statusChanged, this, [this] {
        // Passes the curve its own chain back, so only the rate can differ, and setInputs()
        // ignores the call when it does not.
        if (curve_->isVisible()) curve_->setInputs(curve_->chain(), curveRate());
    });
    refresh();
}

double DSPRackView::curveRate() const {
    const double rate = player_.liveStatus().output.streamRate;
    // A rate of zero or below means there is no stream to follow, so the fallback applies.
    return rate > 0 ? rate : 96000;
}

void DSPRackView::addModule(DSPKind kind) {
    const DSPModule m = editor_.add(kind);
    // The id exists only once add() has returned. If the player's signal has already built the
    // card closed by then, the refresh() below finds the id here and opens it.
    expanded_.insert(m.id);
    refresh();
}

std::vector<ModuleCard*> DSPRackView::cards() const {
    std::vector<ModuleCard*> out;
    // refresh() leaves a card in cards_ for each id in order_, so at() finds its entry.
    for (const Uuid& id : order_) out.push_back(cards_.at(id));
    return out;
}

// Returns null for an id without a card.
ModuleCard* DSPRackView::card(const Uuid& id) const {
    const auto it = cards_.find(id);
    return it == cards_.end() ? nullptr : it->second;
}

void DSPRackView::refresh() {
    const DSPChain chain = editor_.chain();
    const auto device = player_.currentDevice();
    device_->setText(device ? QString::fromStdString(device->name) : QStringLiteral("\u2014"));
    {
        // setChecked() would otherwise emit toggled, and the handler would write the value just
        // read back to the chain.
        const QSignalBlocker quiet(master_);
        master_->setChecked(chain.enabled);
    }
    // The kind alone decides: a switched-off EQ module still keeps the curve on show.
    const bool hasEQ = std::any_of(chain.modules.begin(), chain.modules.end(),
                                   [](const DSPModule& m) { return m.kind == DSPKind::eq; });
    curve_->setVisible(hasEQ);
    if (hasEQ) curve_->setInputs(chain, curveRate());

    // The ids in chain order, each kept once at its first place: A, B, A gives A, B. One card per
    // id is what cards_ and the layout can hold.
    std::vector<Uuid> ids;
    for (const DSPModule& m : chain.modules)
        if (std::find(ids.begin(), ids.end(), m.id) == ids.end()) ids.push_back(m.id);
    // Cards of modules that went away; deleted later, as one of them may be running its own menu action.
    for (auto it = cards_.begin(); it != cards_.end();) {
        if (std::find(ids.begin(), ids.end(), it->first) != ids.end()) {
            ++it;
            continue;
        }
        // Hidden and taken out of the layout at once, because deleteLater() leaves the widget
        // alive until control is back in the event loop.
        it->second->hide();
        cardColumn_->removeWidget(it->second);
        it->second->deleteLater();
        // Forgets the open state too, so a module that returns with the same id starts closed.
        expanded_.erase(it->first);
        it = cards_.erase(it);
    }
    for (const Uuid& id : ids) {
        // A card that exists is kept rather than rebuilt, so its open editor and a drag in
        // progress survive the refresh.
        if (cards_.count(id)) continue;
        ModuleCard::Actions actions{[this, id] { editor_.move(id, -1); }, [this, id] { editor_.move(id, +1); },
                                    [this, id] { editor_.remove(id); }};
        Binding<bool> open{[this, id] { return expanded_.count(id) > 0; },
                           [this, id](const bool& on) {
                               // Only records the state; the card redraws itself after calling
                               // this.
                               if (on) expanded_.insert(id);
                               else expanded_.erase(id);
                           }};
        // widget() is the scrolled body, which the constructor sets before its first refresh().
        cards_[id] = new ModuleCard(editor_.binding(id), std::move(open), std::move(actions), sources_, widget());
    }
    // Lays out again only when the sequence changed. With order_ A, B, C and ids B, A, D, the
    // cards of A and B are taken out, C is skipped because its card has already left cards_, and
    // then B, A, D are added. The count() check also stops operator[] from inserting a null card.
    if (ids != order_) {
        for (const Uuid& id : order_)
            if (cards_.count(id)) cardColumn_->removeWidget(cards_[id]);
        for (const Uuid& id : ids) {
            cardColumn_->addWidget(cards_[id]);
            cards_[id]->show();
        }
        order_ = ids;
    }
    // Runs even when the sequence is unchanged, since an edit inside a module leaves the ids as
    // they were.
    for (const Uuid& id : ids) cards_[id]->refresh();
}

}  // namespace quavel
