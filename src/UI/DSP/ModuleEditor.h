#pragma once
// The controls of one module, by its kind: sliders and switches bound to its
// fields, the band list of an EQ, the sentence of mono, the convolution
// editor. Each control writes one field of the module back through the
// binding at once. refresh() shows the module as it is now without writing.
// Main thread.

#include <QWidget>

#include <map>
#include <vector>

#include "Records/DSPSettings.h"
#include "UI/DSP/Binding.h"
#include "UI/DSP/ConvolutionEditor.h"

class QCheckBox;
class QToolButton;
class QVBoxLayout;

namespace quavel {

class BandEditor;
class LabeledSlider;

class ModuleEditor : public QWidget {
    Q_OBJECT
public:
    ModuleEditor(Binding<DSPModule> module, ConvolutionEditor::Sources sources, QWidget* parent = nullptr);

    void refresh();

    DSPKind kind() const { return kind_; }
    const std::vector<LabeledSlider*>& sliders() const { return sliders_; }
    const std::vector<QCheckBox*>& switches() const { return switches_; }
    const std::vector<BandEditor*>& bandEditors() const { return bands_; }
    QToolButton* addBandButton() const { return addBand_; }
    ConvolutionEditor* convolution() const { return convolution_; }

    // Band list edits, by id; the order of the other bands is kept.
    static DSPModule withoutBand(DSPModule module, const Uuid& id);
    static DSPModule withNewBand(DSPModule module);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct SliderRow {
        LabeledSlider* row;
        double DSPModule::*field;
    };
    struct SwitchRow {
        QCheckBox* box;
        bool DSPModule::*field;
    };
    void addSlider(const QString& title, double DSPModule::*field, double lower, double upper, const QString& unit,
                   const char* format);
    void addSwitch(const QString& title, bool DSPModule::*field, bool caption);
    void rebuildBands(const DSPModule& m);

    Binding<DSPModule> module_;
    DSPKind kind_;
    QVBoxLayout* column_;
    std::vector<SliderRow> sliderRows_;
    std::vector<SwitchRow> switchRows_;
    std::vector<LabeledSlider*> sliders_;
    std::vector<QCheckBox*> switches_;
    std::map<QObject*, QCheckBox*> switchTitles_;  // each switch's title label
    std::vector<BandEditor*> bands_;
    std::vector<Uuid> bandIds_;
    QVBoxLayout* bandColumn_ = nullptr;
    QToolButton* addBand_ = nullptr;
    ConvolutionEditor* convolution_ = nullptr;
};

}  // namespace quavel
