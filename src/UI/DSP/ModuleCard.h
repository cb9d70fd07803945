#pragma once
// One module of the DSP rack: its symbol, name and one-line summary, its
// switch, a menu to move it up or down or delete it, and a chevron that opens
// the editor of its kind below. The card changes the module only through its
// binding, and leaves moving and deleting to the rack; whether it is open
// lives with the rack. Main thread.

#include <QWidget>

#include <functional>

#include "Records/DSPSettings.h"
#include "UI/DSP/Binding.h"
#include "UI/DSP/ConvolutionEditor.h"

class QLabel;
class QMenu;
class QToolButton;

namespace quavel {

class ElidedLabel;
class ModuleEditor;
class RackSwitch;

class ModuleCard : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> moveUp, moveDown, remove;
    };

    ModuleCard(Binding<DSPModule> module, Binding<bool> expanded, Actions actions,
               ConvolutionEditor::Sources sources, QWidget* parent = nullptr);

    // Shows the module and the open state as they are now, without writing.
    void refresh();

    bool moduleEnabled() const { return enabled_; }
    ElidedLabel* titleLabel() const { return title_; }
    ElidedLabel* summaryLabel() const { return summary_; }
    QLabel* symbolLabel() const { return symbol_; }
    RackSwitch* enableSwitch() const { return switch_; }
    QMenu* actionsMenu() const { return menu_; }
    QToolButton* expandButton() const { return expand_; }
    // The editor while the card is open; null while it is closed.
    ModuleEditor* editor() const { return editor_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Binding<DSPModule> module_;
    Binding<bool> expanded_;
    Actions actions_;
    ConvolutionEditor::Sources sources_;
    bool enabled_ = true;
    QLabel* symbol_;
    ElidedLabel* title_;
    ElidedLabel* summary_;
    RackSwitch* switch_;
    QToolButton* more_;
    QMenu* menu_;
    QToolButton* expand_;
    ModuleEditor* editor_ = nullptr;
};

}  // namespace quavel
