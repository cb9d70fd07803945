/*
 * Builds the controls for one module according to its kind and ties each to a field. An edit reads
 * the module through the binding, changes the copy and writes it back whole; refresh() carries
 * values from the module to the controls. Sliders and switches stay for the editor's lifetime and
 * are remembered with their field, whereas band editors are rebuilt when the list of band ids
 * changes. The convolution kind hands its work to a ConvolutionEditor on the same binding.
 */
#include "UI/DSP/ModuleEditor.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "UI/DSP/BandEditor.h"
#include "UI/DSP/LabeledSlider.h"
#include "UI/DSP/RackLook.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/Symbols.h"

namespace quavel {

// Works on its own copy and returns it, so nothing changes until the caller writes the result
// through the binding. An id that matches no band returns the module unchanged.
DSPModule ModuleEditor::withoutBand(DSPModule module, const Uuid& id) {
    std::erase_if(module.bands, [&](const EQBand& b) { return b.id == id; });
    return module;
}

DSPModule ModuleEditor::withNewBand(DSPModule module) {
    EQBand band;  // fresh id, on, a flat peak at 1 kHz with Q 0.707
    module.bands.push_back(band);
    return module;
}

// kind_ is read through the member because the parameter has already been moved from; this needs
// module_ to be declared before kind_.
ModuleEditor::ModuleEditor(Binding<DSPModule> module, ConvolutionEditor::Sources sources, QWidget* parent)
    : QWidget(parent), module_(std::move(module)), kind_(module_.get().kind) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(10);
    // The controls are chosen once, here. refresh() does not look at the kind again, so an editor
    // serves a single kind.
    switch (kind_) {
    case DSPKind::preamp:
        addSlider(RackLook::loc("Ganancia"), &DSPModule::gainDB, -24, 12, QStringLiteral("dB"), "%+.1f");
        addSwitch(RackLook::loc("Reserva automática (resta el mayor realce del EQ)"), &DSPModule::autoHeadroom, true);
        break;
    case DSPKind::eq: {
        // Set for this kind only; refresh() takes a non-null bandColumn_ as the sign that there
        // are bands to show.
        bandColumn_ = new QVBoxLayout;
        bandColumn_->setSpacing(10);
        column_->addLayout(bandColumn_);
        addBand_ = new QToolButton(this);
        addBand_->setAutoRaise(true);
        addBand_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        addBand_->setIcon(Symbols::icon("plus", RackLook::accent(), 14));
        addBand_->setText(RackLook::loc("Añadir banda"));
        addBand_->setCursor(Qt::PointingHandCursor);
        column_->addWidget(addBand_, 0, Qt::AlignLeft);
        connect(addBand_, &QToolButton::clicked, this, [this] {
            module_.set(withNewBand(module_.get()));
            // Adds the new band's editor, since its id is not yet in bandIds_.
            refresh();
        });
        break;
    }
    case DSPKind::balance:
        addSlider(RackLook::loc("Balance"), &DSPModule::balance, -1, 1, QString(), "%+.2f");
        break;
    case DSPKind::crossfeed:
        addSlider(RackLook::loc("Corte"), &DSPModule::crossfeedHz, 300, 1500, QStringLiteral("Hz"), "%.0f");
        addSlider(RackLook::loc("Nivel"), &DSPModule::crossfeedDB, -15, -2, QStringLiteral("dB"), "%+.1f");
        break;
    case DSPKind::polarity:
        addSwitch(RackLook::loc("Canal izquierdo"), &DSPModule::invertLeft, false);
        addSwitch(RackLook::loc("Canal derecho"), &DSPModule::invertRight, false);
        break;
    case DSPKind::mono: {
        auto* text = new QLabel(RackLook::loc("Suma L+R a ambos canales."), this);
        text->setWordWrap(true);
        text->setFont(Fonts::text(11));
        text->setStyleSheet(QStringLiteral("color: %1").arg(RackLook::muted().name()));
        column_->addWidget(text);
        break;
    }
    case DSPKind::convolution:
        // The sources can be moved because no other kind uses them; the binding is copied, as this
        // editor still needs it.
        convolution_ = new ConvolutionEditor(module_, std::move(sources), this);
        column_->addWidget(convolution_);
        break;
    }
    // Gives the controls their first values and builds the first band editors.
    refresh();
}

// The member pointer names the field for both directions: the handler writes through it, and
// refresh() reads through it from sliderRows_.
void ModuleEditor::addSlider(const QString& title, double DSPModule::*field, double lower, double upper,
                             const QString& unit, const char* format) {
    auto* row = new LabeledSlider(title, lower, upper, unit, format, {}, this);
    column_->addWidget(row);
    sliders_.push_back(row);
    sliderRows_.push_back({row, field});
    connect(row, &LabeledSlider::moved, this, [this, field](double v) {
        // Fetched at each movement, so the write keeps what other controls have changed in the
        // meantime.
        DSPModule m = module_.get();
        m.*field = v;
        module_.set(m);
    });
}

void ModuleEditor::addSwitch(const QString& title, bool DSPModule::*field, bool caption) {
    // A check box and its title as a label beside it, so that a long title
    // wraps within the card instead of widening the rack.
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* box = new QCheckBox(this);
    // The box itself has no text, so the title is given to assistive tools here.
    box->setAccessibleName(title);
    auto* text = new QLabel(title, this);
    text->setWordWrap(true);
    text->setFont(Fonts::text(caption ? 11 : 12));
    text->setStyleSheet(QStringLiteral("color: %1").arg(RackLook::text().name()));
    text->setBuddy(box);
    // A plain label does not react to clicks; eventFilter() receives them and looks up the box in
    // switchTitles_.
    text->installEventFilter(this);
    row->addWidget(box, 0, Qt::AlignTop);
    row->addWidget(text, 1);
    column_->addLayout(row);
    switches_.push_back(box);
    switchRows_.push_back({box, field});
    switchTitles_[text] = box;
    connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
        DSPModule m = module_.get();
        m.*field = on;
        module_.set(m);
    });
}

// click() acts like a press on the box, so toggled fires and the module is written. The event is
// then passed on, so the label still gets it.
bool ModuleEditor::eventFilter(QObject* watched, QEvent* event) {
    // A click on a switch's title toggles it, as on a check box's own text.
    if (event->type() == QEvent::MouseButtonRelease)
        if (auto it = switchTitles_.find(watched); it != switchTitles_.end()) it->second->click();
    return QWidget::eventFilter(watched, event);
}

// Discards all band editors and builds one per band in module order. bands_ and bandIds_ are
// filled together, so equal positions belong to the same band.
void ModuleEditor::rebuildBands(const DSPModule& m) {
    for (BandEditor* e : bands_) {
        // Later: the editor may be the one whose delete button is being handled.
        e->hide();
        bandColumn_->removeWidget(e);
        e->deleteLater();
    }
    bands_.clear();
    bandIds_.clear();
    for (const EQBand& b : m.bands) {
        // The closures hold the id, not a position, so they still find their band after others
        // have been added or removed.
        const Uuid id = b.id;
        Binding<EQBand> band{[this, id] {
                                 const DSPModule now = module_.get();
                                 for (const EQBand& x : now.bands)
                                     if (x.id == id) return x;
                                 // The band can be gone while its editor awaits deletion; the
                                 // getter then yields a default band.
                                 return EQBand{};
                             },
                             [this, id](const EQBand& value) {
                                 // Searches the current module and writes only on a match, so a
                                 // late edit from the editor of a removed band changes nothing.
                                 DSPModule now = module_.get();
                                 for (EQBand& x : now.bands)
                                     if (x.id == id) {
                                         x = value;
                                         module_.set(now);
                                         return;
                                     }
                             }};
        auto* editor = new BandEditor(std::move(band), [this, id] {
            // Once the band is gone the ids no longer match, so refresh() rebuilds the rows and
            // retires the editor that made this call.
            module_.set(withoutBand(module_.get(), id));
            refresh();
        }, this);
        bandColumn_->addWidget(editor);
        editor->show();
        bands_.push_back(editor);
        bandIds_.push_back(id);
    }
}

void ModuleEditor::refresh() {
    const DSPModule m = module_.get();
    // Needs no signal blocker, unlike the check boxes below, because LabeledSlider::setValue()
    // does not emit moved().
    for (const SliderRow& s : sliderRows_) s.row->setValue(m.*(s.field));
    for (const SwitchRow& s : switchRows_) {
        const QSignalBlocker quiet(s.box);
        s.box->setChecked(m.*(s.field));
    }
    if (bandColumn_) {
        // Ids are compared in order: bands 1, 2, 3 becoming 1, 3 or 2, 1, 3 cause a rebuild. A
        // changed value inside a band does not, so the editor being dragged stays alive and is
        // only refreshed.
        std::vector<Uuid> ids;
        for (const EQBand& b : m.bands) ids.push_back(b.id);
        if (ids != bandIds_) rebuildBands(m);
        else
            for (BandEditor* e : bands_) e->refresh();
    }
    if (convolution_) convolution_->refresh();
}

}  // namespace quavel
