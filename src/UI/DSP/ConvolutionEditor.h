#pragma once
// The editor of a convolution module: choose an impulse-response file (copied
// into the IR store), its name with "Quitar", its magnitude curve and facts
// analysed on a worker thread, a level trim, and the message of a failed
// import. Every change goes through the module's binding. Main thread.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Engine/DSP/IRStore.h"
#include "Records/DSPSettings.h"
#include "UI/DSP/Binding.h"

class QLabel;
class QToolButton;

namespace quavel {

class IRCurve;
class LabeledSlider;

class ConvolutionEditor : public QWidget {
    Q_OBJECT
public:
    struct Sources {
        IRStore* store = nullptr;  // null: IRStore::shared()
        // Asks the user for one audio file; nullopt when cancelled. Empty: the open dialog.
        std::function<std::optional<std::string>(QWidget* parent)> chooseFile;
    };

    ConvolutionEditor(Binding<DSPModule> module, Sources sources, QWidget* parent = nullptr);

    // Shows the module as it is now; a changed irFile starts a new analysis.
    void refresh();
    // Asks for a file and imports it.
    void pick();
    // Removes the file from the module (the stored copy stays).
    void removeFile();

    const std::optional<IRInfo>& info() const { return info_; }
    const std::optional<QString>& error() const { return error_; }
    // The facts line of an analysis; the spaces inside a fact do not break.
    static QString factsText(const IRInfo& info);

    QLabel* nameLabel() const { return name_; }
    QLabel* hintLabel() const { return hint_; }
    QToolButton* chooseButton() const { return choose_; }
    QToolButton* removeButton() const { return remove_; }
    IRCurve* curveView() const { return curve_; }
    QLabel* factsLabel() const { return facts_; }
    LabeledSlider* trimRow() const { return trim_; }
    QLabel* errorLabel() const { return errorLabel_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

signals:
    // An analysis finished and its result (possibly none) is shown.
    void infoLoaded();

private:
    void load();
    void showInfo();
    // The name, cut in the middle to the label's width.
    void elideName();

    Binding<DSPModule> module_;
    Sources sources_;
    IRStore& store_;
    std::optional<IRInfo> info_;
    std::optional<QString> error_;
    // The file the latest analysis belongs to; an older analysis's result is dropped.
    std::optional<std::string> loadedFor_;
    uint64_t generation_ = 0;
    bool loadedOnce_ = false;

    QWidget* nameRow_;
    QLabel* name_;
    QToolButton* remove_;
    QLabel* hint_;
    QToolButton* choose_;
    IRCurve* curve_;
    QLabel* facts_;
    QLabel* note_;
    LabeledSlider* trim_;
    QLabel* errorLabel_;
};

}  // namespace quavel
