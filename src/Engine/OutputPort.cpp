/*
 * Adapts the output unit to the port the playback core drives: calls go down to the unit it owns,
 * and the unit's two hooks come back up through the port's own.
 */
#include "Engine/OutputPort.h"

namespace quavel {

namespace {

class UnitPort final : public OutputPort {
public:
    explicit UnitPort(quavel_rt* rt) : unit_(rt) {
        // Both hooks capture this and look up the port's hook when they fire, so one set after
        // construction is still reached.
        unit_.onPeriodWritten([this] { periodTaken(); });
        unit_.onEvent([this](OutputEvent e) { event(e); });
    }
    void configure(uint32_t device, double rate, int channels, const OutputOptions& options) override {
        unit_.configure(device, rate, channels, options);
    }
    void start() override { unit_.start(); }
    void stop() override { unit_.stop(); }
    bool finish() override { return unit_.finish(); }
    void uninitialize() override { unit_.uninitialize(); }
    bool isRunning() const override { return unit_.isRunning(); }
    bool isInitialized() const override { return unit_.isInitialized(); }
    std::optional<OutputError> deviceError() const override { return unit_.deviceError(); }
    void wake() override { unit_.wake(); }
    std::string pcm() const override { return unit_.info().pcm; }
    bool answers() const override { return unit_.answers(); }
    int64_t heardFrame(int64_t rendered) const override { return unit_.heardFrame(rendered); }
    bool takeHeardPeaks(std::vector<float>& out) override {
        // The caller's size of `out` picks the channels: with two entries, channels 0 and 1 are
        // taken; an empty one takes nothing and still returns true.
        for (size_t c = 0; c < out.size(); ++c) out[c] = unit_.takeHeardPeak(unsigned(c));
        return true;
    }
    bool takeHeardMeanSquares(std::vector<float>& out) override {
        for (size_t c = 0; c < out.size(); ++c) out[c] = unit_.takeHeardMeanSquare(unsigned(c));
        return true;
    }

private:
    // Destroyed before the base's hooks: its destructor joins the output thread, so no hook runs
    // on a port already gone.
    OutputUnit unit_;
};

}  // namespace

std::unique_ptr<OutputPort> OutputPort::unit(quavel_rt* rt) { return std::make_unique<UnitPort>(rt); }

}  // namespace quavel
