#pragma once
// The right-hand panel of the main window: a strip of three tabs (signal,
// DSP, queue) over the chosen tab's content, always drawn dark with a copper
// glow at the top. The tab belongs to the main window; the content is made
// afresh on every change of tab, so a tab's own view state starts over.
// Main thread.

#include <QWidget>

#include <array>
#include <functional>

#include "Records/AppNav.h"
#include "UI/DSP/ConvolutionEditor.h"
#include "UI/Inspector/SignalPathView.h"
#include "UI/Kit/StateBox.h"

class QAbstractButton;
class QVBoxLayout;

namespace quavel {

class ArtworkStore;
class Player;
class Radio;

class InspectorView : public QWidget {
    Q_OBJECT
public:
    struct Sources {
        Radio* radio = nullptr;                       // the queue's radio switch; null hides it
        ArtworkStore* covers = nullptr;               // null: the shared store
        SignalPathView::Sources signal;
        ConvolutionEditor::Sources dsp;               // the DSP rack's impulse-response store and file chooser
    };

    InspectorView(Player& player, StateBox<InspectorTab>& tab, Sources sources, QWidget* parent = nullptr);

    // The tab's caption as the strip shows it (translated, upper-cased).
    static QString caption(InspectorTab tab);
    QAbstractButton* tabButton(InspectorTab tab) const { return buttons_.at(size_t(tab)); }
    // The content of the selected tab.
    QWidget* content() const { return content_; }
    InspectorTab shownTab() const { return shown_; }

    QSize sizeHint() const override { return {360, 600}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void showTab();

    Player& player_;
    StateBox<InspectorTab>& tab_;
    Sources sources_;
    std::array<QAbstractButton*, 3> buttons_{};
    QVBoxLayout* column_ = nullptr;
    QWidget* content_ = nullptr;
    InspectorTab shown_ = InspectorTab::signal;
};

}  // namespace quavel
