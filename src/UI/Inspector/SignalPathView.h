#pragma once
// The inspector's signal tab: the verdict card, the choice of output, the
// chain of five stages from the file to the device, the verdict's notes and,
// while playing, the buffer diagnostics. The model (translated strings) is
// built again only when a fact it is built from changed; a status that moves
// only the position or the buffer's fill updates the fill bar alone. The new
// model is compared with the one shown and only the parts that differ are
// repainted. While hidden (after being shown) nothing is done; showing it
// again brings it up to date. The device's own rate, shown while nothing
// plays, is read once per device and stop, never per status. Main thread.

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "UI/Inspector/OutputControls.h"
#include "Records/PlayerValues.h"
#include "UI/Inspector/SignalPathModel.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace quavel {

class Player;
class StageView;
class VerdictHero;

class SignalPathView : public QWidget {
    Q_OBJECT
public:
    struct Sources {
        OutputControls::Sources outputs;
        // The device's nominal rate in Hz, 0 when unreadable; empty: read from the device layer.
        std::function<double(uint32_t device)> nominalRate;
    };

    explicit SignalPathView(Player& player, Sources sources = {}, QWidget* parent = nullptr);

    const SignalPathModel& model() const { return model_; }
    VerdictHero* hero() const { return hero_; }
    StageView* stage(int index) const { return stages_.at(size_t(index)); }
    OutputControls* outputs() const { return outputs_; }
    QWidget* diagnostics() const { return diagnostics_; }
    // The texts of the notes as shown.
    QStringList noteTexts() const;
    // How many times the device's rate was read.
    int rateReads() const { return rateReads_; }
    // How many times the model was built.
    int builds() const { return builds_; }
    // The buffer's fill bar, and how many times it asked to be repainted.
    QWidget* fillBar() const { return bar_; }
    int fillRepaints() const;

    // Builds the model from the player now and shows what changed.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // A status: the fill alone when no fact changed, else the whole model.
    void statusChanged();
    SignalPathModel::Facts facts();
    void showNotes(const std::vector<std::string>& notes);
    void showDiagnostics(const PathDiagnostics& d);

    Player& player_;
    Sources sources_;
    SignalPathModel model_;
    bool shown_ = false;
    VerdictHero* hero_ = nullptr;
    OutputControls* outputs_ = nullptr;
    std::array<StageView*, 5> stages_{};
    QWidget* notesBox_ = nullptr;
    QVBoxLayout* notesLayout_ = nullptr;
    QWidget* diagnostics_ = nullptr;
    QWidget* bar_ = nullptr;
    QLabel* underruns_ = nullptr;
    QLabel* handoff_ = nullptr;
    // The idle rate read for (device id, stops so far).
    std::optional<std::pair<uint32_t, int>> rateKey_;
    double idleRate_ = 0;
    int stops_ = 0;
    bool wasPlaying_ = false;
    int rateReads_ = 0;
    int builds_ = 0;
    SignalPathModel::Key key_;
    bool hidden_ = false;  // hidden after being shown
    bool stale_ = false;   // something changed while hidden
};

}  // namespace quavel
