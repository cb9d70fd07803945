#pragma once
// The inspector's signal tab: the verdict card, the choice of output, the
// chain of five stages from the file to the device, the verdict's notes and,
// while playing, the buffer diagnostics. At every status of the player the
// model is built again (a few strings) and compared with the one shown; only
// the parts that differ are repainted. The device's own rate, shown while
// nothing plays, is read once per device and stop, never per status.
// Main thread.

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "UI/Inspector/OutputControls.h"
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

    // Builds the model from the player now and shows what changed.
    void refresh();

private:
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
};

}  // namespace quavel
